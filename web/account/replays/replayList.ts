// The replay list's pages: the own history read 20 games at a time, keeping those with a replay.
import { computed, ref, shallowRef } from 'vue'
import { t } from '../../shared/locales'
import { codeOf } from '../../net/errors'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { appendPage, historyCursor, historyPageSize } from '../stats/historyPages'
import type { GameRecord } from '../stats/records'

export function useReplayList() {
  const session = useSessionStore()
  const toast = useToastStore()
  /** Every game read so far; the cursor and the check for games already shown use them all. */
  const read = shallowRef<GameRecord[]>([])
  const complete = ref(false)
  const loading = ref(false)
  const loaded = ref(false)
  const failed = ref(false)
  const rows = computed(() => read.value.filter((game) => game.has_replay))

  async function loadPage(): Promise<void> {
    if (loading.value) return
    loading.value = true
    failed.value = false
    try {
      const answer = await rpcApi.history(await session.current(), '', historyCursor(read.value), historyPageSize)
      const page = appendPage(read.value, (answer.games ?? []) as unknown as GameRecord[])
      read.value = page.games
      complete.value = page.complete
      loaded.value = true
    } catch (error) {
      failed.value = true
      toast.show(t(`errors.${await codeOf(error)}`), 'error')
    } finally {
      loading.value = false
    }
  }

  return { rows, complete, loading, loaded, failed, loadPage }
}
