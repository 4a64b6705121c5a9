// The lobby's quick start: the play mode and queue, the search through the matchmaking store and
// the searches that the tray or the result panel ask for.
import { computed, ref, watch } from 'vue'
import { useRoute } from 'vue-router'
import { useGameStore } from '../../game/gameStore'
import { readinessPending } from '../../game/run/engine'
import { useRun } from '../../net/run'
import { useDesktopStore } from '../../shared/desktopStore'
import { useMatchmakingStore } from '../match/matchmakingStore'
import { useRejoinStore } from '../rejoin/rejoinStore'
import { usePlayStandings, type Queue } from './playStandings'

export type PlayMode = 'normal' | 'match'

const asQueue = (value: string): Queue => (value === '2v2' ? '2v2' : '1v1')

export function useQuickStart() {
  const route = useRoute()
  const game = useGameStore()
  const desktop = useDesktopStore()
  const matchmaking = useMatchmakingStore()
  const rejoin = useRejoinStore()
  const standings = usePlayStandings()
  const { pending, run } = useRun()

  const searching = computed(() => matchmaking.ticket !== '')
  const playMode = ref<PlayMode>(searching.value || route.query.mode === 'match' ? 'match' : 'normal')
  const queue = ref<Queue>(searching.value ? asQueue(matchmaking.queue) : '1v1')
  const ready = computed(() => game.resources.ready)
  /** Readiness not answered yet: the quick start neither offers play nor asks for the folder. */
  const readinessUnknown = computed(() => readinessPending(game.resources))

  // A search that starts elsewhere (a reconnection's re-queue) shows here as it is.
  watch(searching, (now) => {
    if (!now) return
    playMode.value = 'match'
    queue.value = asQueue(matchmaking.queue)
  })

  function search(): Promise<boolean> {
    const chosen = queue.value
    return run('search', async () => {
      if (!(await rejoin.clearForNewGame())) return
      await matchmaking.search(chosen, standings.ratingOf(chosen))
    })
  }

  function cancel(): Promise<boolean> {
    return run('cancel', () => matchmaking.cancel())
  }

  watch(
    () => desktop.pendingSearch,
    (asked) => {
      if (!asked) return
      desktop.pendingSearch = ''
      // The page may be new: its engine check is the one already made or about to be.
      void game.init().then(
        async (status) => {
          if (!status.ready || searching.value) return
          playMode.value = 'match'
          queue.value = asQueue(asked)
          await standings.load()
          await search()
        },
        () => undefined,
      )
    },
    { immediate: true },
  )

  return { playMode, queue, ready, readinessUnknown, searching, pending, standings, search, cancel }
}
