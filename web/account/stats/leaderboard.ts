// The leaderboard page's state: queue and season, the records shown and the own record. Each
// load is numbered; an answer to an older load than the newest is dropped unseen, so a quick
// change of queue or season never shows a mixed list.
import { computed, ref } from 'vue'
import { codeOf } from '../../net/errors'
import type { LeaderboardPage, LeaderboardRecord } from './records'

export const leaderboardPageSize = 50
export const boardQueues = ['1v1', '2v2'] as const

/** Seasons to choose from, newest first: the latest known down to 1 (only 1 while none is known). */
export function seasonChoices(latest: number): number[] {
  const top = Math.max(1, latest)
  return Array.from({ length: top }, (_, i) => top - i)
}

export type PageFetcher = (queue: string, season: number, offset: number) => Promise<LeaderboardPage>

export function useLeaderboard(fetchPage: PageFetcher, onFailure: (code: string) => void) {
  const queue = ref<string>(boardQueues[0])
  const season = ref(0)
  const latest = ref(0)
  const records = ref<LeaderboardRecord[]>([])
  const me = ref<LeaderboardRecord[]>([])
  const more = ref(false)
  const loading = ref(false)
  const failed = ref(false)
  let newest = 0

  async function load(append = false): Promise<void> {
    const number = ++newest
    const offset = append ? records.value.length : 0
    loading.value = true
    failed.value = false
    try {
      const page = await fetchPage(queue.value, season.value, offset)
      if (number !== newest) return
      const answered = page.records ?? []
      records.value = append ? [...records.value, ...answered] : answered
      more.value = answered.length === leaderboardPageSize
      me.value = page.me ?? []
      latest.value = Math.max(latest.value, page.season ?? 0)
      if (season.value === 0) season.value = page.season ?? 0
    } catch (error) {
      const code = await codeOf(error)
      if (number !== newest) return
      // The rows shown belong to the queue and season asked for: a list that could not be read
      // for them shows none (the retry placeholder) rather than another queue's or season's.
      if (!append) {
        records.value = []
        me.value = []
        more.value = false
      }
      failed.value = true
      onFailure(code)
    } finally {
      if (number === newest) loading.value = false
    }
  }

  function chooseQueue(next: string): void {
    if (next === queue.value) return
    queue.value = next
    void load()
  }

  function chooseSeason(next: number): void {
    season.value = next
    void load()
  }

  const pastSeason = computed(() => season.value !== 0 && season.value < latest.value)
  const ownRow = computed(() => (season.value !== 0 && season.value === latest.value ? me.value[0] ?? null : null))
  const choices = computed(() => seasonChoices(latest.value))

  return { queue, season, latest, records, me, more, loading, failed, load, chooseQueue, chooseSeason, pastSeason, ownRow, choices }
}
