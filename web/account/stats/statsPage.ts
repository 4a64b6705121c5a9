// Loading a statistics page: the subject's name, history pages, standings and summary. A full
// load starts whenever the subject or the signed-in user changes; an answer that arrives after a
// newer full load began (or the page was reset) belongs to another subject or user and is dropped.
import { ref, shallowRef } from 'vue'
import { t } from '../../shared/locales'
import { gameClient } from '../../net/endpoint'
import { codeOf } from '../../net/errors'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { appendPage, historyCursor, historyPageSize } from './historyPages'
import type { GameRecord, Standing, StatsSummary } from './records'
import { readHistory, readStandings, readStatsSummary } from './recordReaders'

export function useStatsPage() {
  const session = useSessionStore()
  const toast = useToastStore()
  const name = ref('')
  const notFound = ref(false)
  const games = shallowRef<GameRecord[]>([])
  const complete = ref(false)
  const standings = shallowRef<Standing[]>([])
  const summary = shallowRef<StatsSummary | null>(null)
  const busy = ref(false)
  const failed = ref(false)
  let generation = 0
  let subject = ''

  /** Forgets everything shown; answers still on their way are dropped. */
  function reset(userId = ''): void {
    generation++
    subject = userId
    name.value = ''
    notFound.value = false
    games.value = []
    complete.value = false
    standings.value = []
    summary.value = null
    busy.value = false
    failed.value = false
  }

  /** The user id "" stands for the own record. */
  async function load(userId: string, full: boolean): Promise<void> {
    if (full) reset(userId)
    const mine = generation
    const current = (): boolean => mine === generation
    busy.value = true
    failed.value = false
    try {
      const active = await session.current()
      if (full && subject !== '') {
        const found = await gameClient.getUsers(active, [subject]).then(
          (answer) => answer.users?.[0],
          () => undefined,
        )
        if (!current()) return
        if (!found) {
          notFound.value = true
          return
        }
        name.value = found.username ?? ''
      }
      const shown = full ? [] : games.value
      const answer = await rpcApi.history(active, subject, historyCursor(shown), historyPageSize)
      if (!current()) return
      const history = readHistory(answer)
      const page = appendPage(shown, history.games, historyPageSize, history.listed)
      games.value = page.games
      complete.value = page.complete
      if (!full) return
      const listed = await rpcApi.standings(active, subject)
      if (!current()) return
      standings.value = readStandings(listed)
      if (subject === '') name.value = session.username
      const own = await rpcApi.summary(active, subject).then(
        (answer) => readStatsSummary(answer),
        () => null,
      )
      if (current()) summary.value = own
    } catch (error) {
      const code = await codeOf(error)
      if (!current()) return
      failed.value = true
      toast.show(t(`errors.${code}`), 'error')
    } finally {
      if (current()) busy.value = false
    }
  }

  return { name, notFound, games, complete, standings, summary, busy, failed, load, reset }
}
