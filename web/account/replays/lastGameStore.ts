// The `lastGame` store: the online game started last in this tab, and its finished record once
// the service has settled it.
import { defineStore } from 'pinia'
import { ref, shallowRef, watch } from 'vue'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { readText, removeKey, storageKeys, writeText } from '../../net/webStorage'
import { useGameStore } from '../../game/gameStore'
import type { GameRecord } from '../stats/records'
import { readHistory } from '../stats/recordReaders'

export const lookupTries = 5
export const lookupGapMs = 2000
/** The lookup reads this many of the newest games. */
export const lookupDepth = 10

/** A finished record that is ready to show: the own result is in, or will not come. */
function settled(record: GameRecord, lastTry: boolean): boolean {
  return (
    record.result?.outcome !== undefined || record.spectator === true || record.done === 'left' || record.outcome === 'disputed' || lastTry
  )
}

const pause = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms))

export const useLastGameStore = defineStore('lastGame', () => {
  const id = ref(readText('session', storageKeys.lastGame) ?? '')
  const result = shallowRef<GameRecord | null>(null)
  let looking = false

  watch(id, (value) => {
    if (value) writeText('session', storageKeys.lastGame, value)
    else removeKey('session', storageKeys.lastGame)
  })

  function started(gameId: string): void {
    result.value = null
    id.value = gameId
  }

  function dismiss(): void {
    result.value = null
    id.value = ''
  }

  /** Looks up the finished record of the last game, a few times while the service settles it. */
  async function check(): Promise<void> {
    if (id.value === '' || result.value !== null || looking) return
    looking = true
    const wanted = id.value
    try {
      const session = useSessionStore()
      for (let attempt = 1; attempt <= lookupTries; attempt++) {
        const answer = await rpcApi.history(await session.current(), '', 0, lookupDepth)
        // A new game or a dismissal meanwhile ends this lookup.
        if (id.value !== wanted) return
        const record = readHistory(answer).games.find((game) => game.game_id === wanted)
        if (record?.status === 'aborted') {
          dismiss()
          return
        }
        if (record?.status === 'finished' && settled(record, attempt === lookupTries)) {
          result.value = record
          // The upload may have landed while this answer was on its way.
          if (useGameStore().replayUploaded === wanted) void replayArrived(wanted)
          return
        }
        if (attempt < lookupTries) await pause(lookupGapMs)
        if (id.value !== wanted) return
      }
    } catch {
      // The next trigger tries again.
    } finally {
      looking = false
    }
  }

  /** The record shown may have been read before the replay of `gameId` reached the service (the
   * user's own report can end a game before his upload lands): once it did, it is read again so
   * that the panel offers the replay. */
  async function replayArrived(gameId: string): Promise<void> {
    const shown = result.value
    if (!shown || shown.game_id !== gameId || shown.has_replay) return
    const session = useSessionStore()
    const user = session.userId
    try {
      const answer = await rpcApi.history(await session.current(), '', 0, lookupDepth)
      // An answer read for another user (signed in meanwhile) is not this record's.
      if (session.userId !== user) return
      const record = readHistory(answer).games.find((game) => game.game_id === gameId)
      if (result.value === shown && record?.status === 'finished' && record.has_replay) result.value = record
    } catch {
      // The panel stays as it is; the replay list offers the replay.
    }
  }

  return { id, result, started, dismiss, check, replayArrived }
})
