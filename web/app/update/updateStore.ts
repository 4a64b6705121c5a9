// The `update` store: the launcher's own update, checked for and downloaded by the native side,
// then installed on the user's word (the launcher restarts into the new version).
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { invokeCommand, listenEvent } from '../../shared/bridge'
import { useDesktopStore } from '../../shared/desktopStore'
import { t } from '../../shared/locales'
import { useToastStore } from '../../shared/toastStore'
import { useMatchmakingStore } from '../../play/match/matchmakingStore'
import { useRoomStore } from '../../play/room/roomStore'

export type UpdatePhase = 'idle' | 'checking' | 'downloading' | 'ready' | 'current' | 'failed'

/** The payload of `qelm://update-progress`: bytes so far and the content length when known. */
export interface UpdateProgress {
  got: number
  total: number | null
}

export const updateProgressEvent = 'qelm://update-progress'

/** Whole percent of the download, or null while its length is unknown. */
export function downloadPercent(got: number, total: number | null): number | null {
  if (!total) return null
  return Math.min(100, Math.floor((got / total) * 100))
}

export const useUpdateStore = defineStore('update', () => {
  const desktop = useDesktopStore()
  const room = useRoomStore()
  const matchmaking = useMatchmakingStore()
  const toast = useToastStore()

  const phase = ref<UpdatePhase>('idle')
  const version = ref('')
  const got = ref(0)
  const total = ref<number | null>(null)
  const restarting = ref(false)
  const dismissed = ref('')

  const percent = computed(() => downloadPercent(got.value, total.value))
  const promptable = computed(
    () => phase.value === 'ready' && !desktop.inGame && room.roomId === '' && matchmaking.ticket === '',
  )
  const prompting = computed(() => promptable.value && dismissed.value !== version.value)

  let subscription: Promise<unknown> | null = null

  // A progress event belongs to the download under way; one delivered after the answer
  // (the events and the answer travel apart) must not undo "ready", "current" or "failed".
  function onProgress(progress: UpdateProgress): void {
    if (phase.value !== 'checking' && phase.value !== 'downloading') return
    phase.value = 'downloading'
    got.value = progress.got
    total.value = progress.total
  }

  async function fetch(): Promise<void> {
    if (phase.value === 'checking' || phase.value === 'downloading' || phase.value === 'ready') return
    subscription ??= listenEvent<UpdateProgress>(updateProgressEvent, onProgress).catch(() => {
      subscription = null
    })
    phase.value = 'checking'
    got.value = 0
    total.value = null
    await subscription
    try {
      const offered = await invokeCommand('qelm_update_fetch')
      version.value = offered || ''
      phase.value = offered ? 'ready' : 'current'
    } catch (failure) {
      console.warn('update check failed:', failure)
      phase.value = 'failed'
    }
  }

  async function restart(): Promise<void> {
    restarting.value = true
    try {
      await invokeCommand('qelm_update_install')
    } catch (failure) {
      console.warn('update install failed:', failure)
      toast.show(t('desk.update.installFailed'), 'error')
    } finally {
      restarting.value = false
    }
  }

  function dismiss(): void {
    dismissed.value = version.value
  }

  return { phase, version, got, total, restarting, percent, promptable, prompting, fetch, restart, dismiss }
})
