// The presence members of the `social` store: what each mutual friend shows as (from the listing,
// the socket's presence events and the service's presence answer) and the room a friend is in.
import { onScopeDispose, ref, watch } from 'vue'
import type { Presence as SocketPresence, Session } from '@heroiclabs/nakama-js'
import { rpcApi } from '../../net/rpc'
import { isKnownRoomId, readPresenceStatus, type FriendRecord, type Presence } from './socialTypes'
import { readPresenceAnswer } from './socialReaders'

/** A friend's last session left: on linked nodes the service is asked again this much later. */
export const presenceDebounce = 3000
/** On linked nodes the service is asked for the friends' presence this often. */
export const presencePollInterval = 30000

/** A presence as the socket sends it: the library's record with the published status. */
export type StatusPresence = Pick<SocketPresence, 'user_id' | 'session_id'> & { username?: string; status?: string }

export interface PresenceEvent {
  joins?: StatusPresence[]
  leaves?: StatusPresence[]
}

export interface PresenceHost {
  mutualIds: () => string[]
  linked: () => boolean
  knownNodes: () => ReadonlySet<string>
  /** The session for a service call, or null while signed out. */
  session: () => Promise<Session> | null
}

export function usePresenceMembers(host: PresenceHost) {
  const presence = ref<Record<string, Presence>>({})
  const rooms = ref<Record<string, string>>({})
  /** Each followed user's sessions with the status each published, oldest first: a session
   * that joins or changes moves to the end, and the last one is what the user shows as. */
  const sessions = new Map<string, Map<string, string>>()
  /** The room id each user published, judged again whenever the service's node list changes. */
  const published = new Map<string, string>()
  /** Counts the presence events; per user, the count at their latest one. An answer asked for
   * before that event is older than it and leaves that user alone. */
  let events = 0
  const lastEvent = new Map<string, number>()
  /** Changes with each reset (another user): answers asked for before it are dropped. */
  let generation = 0
  let pendingRefresh: ReturnType<typeof setTimeout> | undefined

  function judgeRoom(userId: string): void {
    const room = published.get(userId)
    if (room && isKnownRoomId(room, host.knownNodes())) rooms.value[userId] = room
    else delete rooms.value[userId]
  }

  function setFromStatus(userId: string, status: string | undefined): void {
    const { state, room } = readPresenceStatus(status)
    presence.value[userId] = state
    if (room) published.set(userId, room)
    else published.delete(userId)
    judgeRoom(userId)
  }

  function setOffline(userId: string): void {
    presence.value[userId] = 'offline'
    published.delete(userId)
    delete rooms.value[userId]
  }

  /** True when an event about the user came after the answer asked at `asked` was asked for. */
  const newerEvent = (userId: string, asked: number): boolean => (lastEvent.get(userId) ?? 0) > asked

  /** Where the event count stands: an answer asked for now passes this to be judged against
   * later events. */
  function clock(): number {
    return events
  }

  /** The friends listing's word on presence: online or offline, with no room. On linked nodes a
   * mutual friend whose presence is known keeps it: the listing sees only this node. */
  function fromListing(friends: readonly FriendRecord[], linked: boolean, asked = events): void {
    for (const friend of friends) {
      const id = friend.user?.id
      if (!id || newerEvent(id, asked)) continue
      if (linked && friend.state === 0 && presence.value[id] !== undefined) continue
      presence.value[id] = friend.user?.online ? 'online' : 'offline'
      published.delete(id)
      delete rooms.value[id]
    }
  }

  /** Presence changes: leaves first, so that a status change (the old status leaving, the new
   * one joining) keeps the session. Each user then shows as their newest session says. */
  function apply(event: PresenceEvent): void {
    events++
    const leaves = event.leaves ?? []
    const joins = event.joins ?? []
    for (const leave of leaves) {
      sessions.get(leave.user_id)?.delete(leave.session_id)
      lastEvent.set(leave.user_id, events)
    }
    for (const join of joins) {
      let set = sessions.get(join.user_id)
      if (!set) sessions.set(join.user_id, (set = new Map()))
      set.delete(join.session_id)
      set.set(join.session_id, join.status ?? '')
      lastEvent.set(join.user_id, events)
    }
    for (const userId of new Set([...leaves, ...joins].map((p) => p.user_id))) {
      const set = sessions.get(userId)
      if (set && set.size > 0) setFromStatus(userId, [...set.values()].at(-1))
      else if (host.linked()) scheduleRefresh()
      else setOffline(userId)
    }
  }

  /** Starts over from what following the friends answered. */
  function restart(answered: readonly StatusPresence[]): void {
    sessions.clear()
    if (answered.length > 0) apply({ joins: [...answered] })
  }

  function scheduleRefresh(): void {
    if (pendingRefresh !== undefined) return
    pendingRefresh = setTimeout(() => {
      pendingRefresh = undefined
      void refresh().catch(() => undefined)
    }, presenceDebounce)
  }

  /** Asks the service which friends are present (their sessions may live on other nodes). */
  async function refresh(): Promise<void> {
    const ids = host.mutualIds()
    if (ids.length === 0 || !host.linked()) return
    // Asked only when needed: a session that cannot be refreshed must not fail unheard.
    const session = host.session()
    if (!session) return
    const asked = events
    const mine = generation
    const answer = await rpcApi.presence(await session, ids)
    if (mine !== generation) return
    const returned = readPresenceAnswer(answer, ids)
    for (const id of ids) {
      if (newerEvent(id, asked)) continue
      if (returned.has(id)) {
        setFromStatus(id, returned.get(id))
      } else {
        sessions.delete(id)
        setOffline(id)
      }
    }
  }

  function reset(): void {
    generation++
    presence.value = {}
    rooms.value = {}
    sessions.clear()
    published.clear()
    lastEvent.clear()
  }

  // A room on a node the page learns of later (the node list arrives after the presence) counts
  // from then on; one on a node that went away no longer does.
  watch(
    () => [...host.knownNodes()].sort().join('\n'),
    () => {
      for (const userId of published.keys()) judgeRoom(userId)
    },
  )

  const poll = setInterval(() => void refresh().catch(() => undefined), presencePollInterval)
  onScopeDispose(() => {
    clearInterval(poll)
    clearTimeout(pendingRefresh)
  })

  return { presence, rooms, clock, fromListing, apply, restart, refresh, reset }
}
