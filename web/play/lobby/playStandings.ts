// The signed-in user's standings by queue for the lobby's quick start, loaded once per page.
import { shallowRef } from 'vue'
import type { Standing } from '../../account/stats/records'
import { rpcApi } from '../../net/rpc'
import { readStandings } from '../../account/stats/recordReaders'
import { useSessionStore } from '../../net/sessionStore'
import { defaultRating, queues } from '../match/matchmakingStore'

export type Queue = (typeof queues)[number]
export { queues }

export function usePlayStandings() {
  const session = useSessionStore()
  const standings = shallowRef<Partial<Record<string, Standing>>>({})
  let loaded: Promise<void> | null = null

  /** Loads the standings once; failures leave them empty. */
  function load(): Promise<void> {
    loaded ??= (async () => {
      try {
        const listed = await rpcApi.standings(await session.current())
        const byQueue: Record<string, Standing> = {}
        for (const entry of readStandings(listed)) byQueue[entry.queue] = entry
        standings.value = byQueue
      } catch {
        // shown unrated; the next call asks again
        loaded = null
      }
    })()
    return loaded
  }

  function ratingOf(queue: string): number {
    const rating = standings.value[queue]?.rating
    return typeof rating === 'number' && Number.isFinite(rating) ? Math.round(rating) : defaultRating
  }

  return { standings, load, ratingOf }
}
