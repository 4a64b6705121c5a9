// The presence members of the `social` store: what each mutual friend shows as (from the listing,
// the socket's presence events and the service's presence answer) and the room a friend is in.
import { onScopeDispose, ref } from 'vue'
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
  /** The session ids each followed user has; a user stays online until the last one leaves. */
  const sessions = new Map<string, Set<string>>()
  let pendingRefresh: ReturnType<typeof setTimeout> | undefined

  function setFromStatus(userId: string, status: string | undefined): void {
    const { state, room } = readPresenceStatus(status)
    presence.value[userId] = state
    if (room && isKnownRoomId(room, host.knownNodes())) rooms.value[userId] = room
    else delete rooms.value[userId]
  }

  function setOffline(userId: string): void {
    presence.value[userId] = 'offline'
    delete rooms.value[userId]
  }

  /** The friends listing's word on presence: online or offline, with no room. On linked nodes a
   * mutual friend whose presence is known keeps it: the listing sees only this node. */
  function fromListing(friends: readonly FriendRecord[], linked: boolean): void {
    for (const friend of friends) {
      const id = friend.user?.id
      if (!id) continue
      if (linked && friend.state === 0 && presence.value[id] !== undefined) continue
      presence.value[id] = friend.user?.online ? 'online' : 'offline'
      delete rooms.value[id]
    }
  }

  /** Presence changes: leaves first, so that a status change (the old status leaving, the new
   * one joining) keeps the session. */
  function apply(event: PresenceEvent): void {
    const leaves = event.leaves ?? []
    for (const leave of leaves) sessions.get(leave.user_id)?.delete(leave.session_id)
    for (const join of event.joins ?? []) {
      let set = sessions.get(join.user_id)
      if (!set) sessions.set(join.user_id, (set = new Set()))
      set.add(join.session_id)
      setFromStatus(join.user_id, join.status)
    }
    for (const userId of new Set(leaves.map((leave) => leave.user_id))) {
      if ((sessions.get(userId)?.size ?? 0) > 0) continue
      if (host.linked()) scheduleRefresh()
      else setOffline(userId)
    }
  }

  /** Starts over from what following the friends answered. */
  function restart(answered: readonly StatusPresence[]): void {
    sessions.clear()
    apply({ joins: [...answered] })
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
    const answer = await rpcApi.presence(await session, ids)
    const returned = readPresenceAnswer(answer, ids)
    for (const id of ids) {
      if (returned.has(id)) {
        setFromStatus(id, returned.get(id))
      } else {
        sessions.delete(id)
        setOffline(id)
      }
    }
  }

  function reset(): void {
    presence.value = {}
    rooms.value = {}
    sessions.clear()
  }

  const poll = setInterval(() => void refresh().catch(() => undefined), presencePollInterval)
  onScopeDispose(() => {
    clearInterval(poll)
    clearTimeout(pendingRefresh)
  })

  return { presence, rooms, fromListing, apply, restart, refresh, reset }
}
