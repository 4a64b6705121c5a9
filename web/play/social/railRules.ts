// What the friends rail lists and offers: friends in presence order, and whether a friend's row
// offers joining their room or inviting them to the user's.
import type { FriendRecord, Presence } from './socialTypes'

const presenceRanks: Record<Presence, number> = { room: 0, online: 1, in_game: 2, offline: 3 }

/** A friend without a presence entry counts as offline. */
export function presenceOf(presence: Readonly<Record<string, Presence>>, userId: string): Presence {
  return presence[userId] ?? 'offline'
}

const collators = new Map<string, Intl.Collator>()

/** One collator per locale: making one costs more than sorting a few hundred names with it. */
function collatorFor(locale: string): Intl.Collator {
  let collator = collators.get(locale)
  if (!collator) collators.set(locale, (collator = new Intl.Collator(locale)))
  return collator
}

/** The friends by user name in the locale's order. */
export function inNameOrder(friends: readonly FriendRecord[], locale: string): FriendRecord[] {
  const collator = collatorFor(locale)
  return [...friends].sort((a, b) => collator.compare(a.user?.username ?? '', b.user?.username ?? ''))
}

/** Friends in name order, moved into presence order (in a room, online, in a game, offline), each
 * group keeping the name order: a presence change costs one pass, not another sort by name. */
export function inPresenceGroups(named: readonly FriendRecord[], presence: Readonly<Record<string, Presence>>): FriendRecord[] {
  const groups: FriendRecord[][] = [[], [], [], []]
  for (const friend of named) groups[presenceRanks[presenceOf(presence, friend.user?.id ?? '')]]!.push(friend)
  return groups.flat()
}

export interface OfferInputs {
  presence: Presence
  /** The room the friend's status names, empty when none. */
  friendRoom: string
  /** The room the user is in, empty when none. */
  joinedRoom: string
  joinedRanked: boolean
  inGame: boolean
}

export type FriendOffer = 'join' | 'invite' | null

/** Join a friend in another room unless a game runs; else invite them to a room they are not in. */
export function friendOffer(input: OfferInputs): FriendOffer {
  if (input.presence === 'room' && input.friendRoom !== '' && input.friendRoom !== input.joinedRoom && !input.inGame) {
    return 'join'
  }
  if (
    input.joinedRoom !== '' &&
    !input.joinedRanked &&
    input.presence !== 'offline' &&
    input.friendRoom !== input.joinedRoom
  ) {
    return 'invite'
  }
  return null
}
