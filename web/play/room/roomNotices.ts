// The notices of the room page: readiness reset by the host, host changes, refusals that
// answered no request, an aborted start, a rejected start and everybody being ready.
import { watch } from 'vue'
import { i18n, t } from '../../shared/locales'
import { useToastStore } from '../../shared/toastStore'
import { useSessionStore } from '../../net/sessionStore'
import { useAttentionStore } from '../../shared/attentionStore'
import { blockerTexts } from './roomHints'
import { useRoomStore } from './roomStore'
import { isolate } from '../../shared/isolate'

type Translate = (key: string, values?: Record<string, unknown>) => string

/** A seat change of the user's own within this time explains a new revision. */
export const ownChangeWindowMs = 3000
export const noticeMs = 6000

/** The text of an aborted start: `abort.<value>` when known, else the value, `code` before `message`. */
export function abortText(code: string, message: string, translate: Translate, exists: (key: string) => boolean): string {
  const value = code || message
  return exists(`abort.${value}`) ? translate(`abort.${value}`) : value
}

export function useRoomNotices(lastOwnChange: () => number): void {
  const room = useRoomStore()
  const session = useSessionStore()
  const toast = useToastStore()
  const attention = useAttentionStore()
  let wasReady = false

  watch(
    () => room.ready,
    (ready) => {
      if (ready) wasReady = true
    },
    { immediate: true },
  )

  // Only a change while the room gathers players: a room that reopens after a game at a higher
  // revision has reset nobody's readiness by a change of settings.
  watch(
    () => [room.room?.revision, room.room?.phase] as const,
    ([revision, phase], [previous, previousPhase]) => {
      const state = room.room
      if (revision === undefined || previous === undefined || revision === previous || !state) return
      const before = wasReady
      wasReady = room.ready
      if (phase !== 'open' || previousPhase !== 'open' || room.isHost || room.ready || !before) return
      if (Date.now() - lastOwnChange() < ownChangeWindowMs) return
      toast.show(t('room.readyReset'), 'info')
    },
  )

  watch(
    () => room.room?.host_id,
    (host, previous) => {
      if (!host || !previous || host === previous) return
      if (host === session.userId) toast.show(t('room.youAreHost'), 'success', noticeMs)
      else toast.show(t('room.newHost', { name: isolate(room.memberName(host)) }), 'info')
    },
  )

  watch(
    () => room.lastError,
    (code) => {
      if (!code) return
      toast.show(t(`errors.${code}`), 'error')
      room.lastError = ''
    },
    { immediate: true },
  )

  watch(
    () => room.ended,
    (ended) => {
      if (ended?.status !== 'aborted') return
      toast.show(t('room.aborted', { m: abortText(ended.code, ended.message, t, (key) => i18n.global.te(key)) }), 'error', noticeMs)
    },
  )

  watch(
    () => room.rejected,
    (codes) => {
      if (codes.length > 0) toast.show(blockerTexts(codes, t), 'error')
    },
  )

  const allReady = () => {
    const state = room.room
    if (!state || state.phase !== 'open' || state.mode === 'ranked' || !room.isHost) return false
    const others = state.members.filter((m) => m.user_id !== state.host_id)
    return others.length > 0 && others.every((m) => state.ready[m.user_id]?.revision === state.revision)
  }
  watch(allReady, (now) => {
    if (now) attention.alert(t('room.allReady'), room.room?.name ?? '', true)
  })
}
