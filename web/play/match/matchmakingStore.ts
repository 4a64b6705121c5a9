// The `matchmaking` store: quick-match searches on the ranked node, the matchmaker ticket, the
// found match waiting for the user's answer, and the re-queue after a reconnect.
import { defineStore } from 'pinia'
import { ref, shallowRef, watch } from 'vue'
import type { MatchmakerMatched, Socket } from '@heroiclabs/nakama-js'
import { useGameStore } from '../../game/gameStore'
import { t } from '../../shared/locales'
import { codeError, codeOf } from '../../net/errors'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { useRoomStore } from '../room/roomStore'

/** The matchmaking queues; their names are also the queues of standings and leaderboards. */
export const queues = ['1v1', '2v2'] as const

/** The rating a search carries for a user without a standing in that queue. */
export const defaultRating = 1500

/** How long a found match waits for the user's answer. */
export const matchAcceptSeconds = 15

export type MatchFound = MatchmakerMatched

export const useMatchmakingStore = defineStore('matchmaking', () => {
  const session = useSessionStore()
  const room = useRoomStore()
  const game = useGameStore()
  const toast = useToastStore()

  const ticket = ref('')
  const queue = ref<string>('1v1')
  const since = ref(0)
  const matched = shallowRef<MatchFound | null>(null)

  let rating = defaultRating
  /** Raised by every enqueue and every cancel: an enqueue that is no longer the latest when its
   * ticket arrives removes that ticket again instead of keeping it. */
  let generation = 0

  function removeTicket(socket: Socket | null, id: string): Promise<void> {
    if (!socket || !id) return Promise.resolve()
    return socket.removeMatchmaker(id).catch(() => undefined)
  }

  /** Moves to the ranked node when the service names one that is known and not current. */
  async function toRankedNode(): Promise<void> {
    const rankedNode = (await session.loadConfig())?.ranked_node
    if (!rankedNode || rankedNode === session.node || !session.nodes.some((entry) => entry.name === rankedNode)) return
    if (room.roomId) await room.leave()
    await session.switchNode(rankedNode)
  }

  /** Adds a ticket for the current queue and rating; false when a cancel overtook it (its
   * failure then concerns nobody). */
  async function enqueue(): Promise<boolean> {
    const mine = ++generation
    try {
      await toRankedNode()
      if (mine !== generation) return false
      const socket = await session.requireSocket()
      if (mine !== generation) return false
      const answer = await socket.addMatchmaker('*', 2, 2, { queue: queue.value, build: game.build }, { rating })
      if (mine !== generation) {
        await removeTicket(socket, answer.ticket)
        return false
      }
      ticket.value = answer.ticket
      return true
    } catch (error) {
      if (mine !== generation) return false
      throw error
    }
  }

  async function search(nextQueue: string, nextRating: number): Promise<void> {
    // A ticket left from an earlier search would be matched in vain: its matches are ignored.
    const previous = ticket.value
    ticket.value = ''
    void removeTicket(session.socket, previous)
    queue.value = nextQueue
    rating = nextRating
    let added: boolean
    try {
      added = await enqueue()
    } catch (error) {
      throw codeError(await codeOf(error))
    }
    if (added) since.value = Date.now()
  }

  async function cancel(): Promise<void> {
    generation++
    const previous = ticket.value
    ticket.value = ''
    matched.value = null
    await removeTicket(session.socket, previous)
  }

  async function accept(): Promise<void> {
    const found = matched.value
    if (!found?.match_id) return
    matched.value = null
    await room.join(found.match_id)
  }

  function decline(): void {
    matched.value = null
  }

  session.on('matchmakermatched', (message) => {
    const event = message as Partial<MatchFound> | null
    if (!ticket.value || event?.ticket !== ticket.value) return
    ticket.value = ''
    if (!event.match_id) {
      toast.show(t('errors.queue_unavailable'), 'error')
      return
    }
    matched.value = event as MatchFound
  })

  // A ticket lives with its socket: a new connection searches again, from the same start.
  session.on('connected', () => {
    if (!ticket.value) return
    ticket.value = ''
    enqueue().catch(() => undefined)
  })

  // Every sign-out ends the search, however the session ended (the user, a revoked session, a
  // refused refresh): the next user, or the same one later, starts afresh.
  watch(
    () => session.userId,
    () => {
      generation++
      ticket.value = ''
      matched.value = null
    },
  )

  // Any engine run ends the search.
  watch(
    () => game.phase,
    (phase) => {
      if (phase === 'spawning' || phase === 'running') void cancel()
    },
  )

  return { ticket, queue, since, matched, search, cancel, accept, decline }
})
