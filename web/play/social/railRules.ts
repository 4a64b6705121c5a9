// What the friends rail lists and offers: friends in presence order, and whether a friend's row
// offers joining their room or inviting them to the user's.
import type { FriendRecord, Presence } from './socialTypes'

const presenceRanks: Record<Presence, number> = { room: 0, online: 1, in_game: 2, offline: 3 }

/** A friend without a presence entry counts as offline. */
export function presenceOf(presence: Readonly<Record<string, Presence>>, userId: string): Presence {
  return presence[userId] ?? 'offline'
}

/** In a room first, then online, in a game, offline; within each by name in the locale's order. */
export function inPresenceOrder(
  friends: readonly FriendRecord[],
  presence: Readonly<Record<string, Presence>>,
  locale: string,
): FriendRecord[] {
  const collator = new Intl.Collator(locale)
  const rank = (friend: FriendRecord) => presenceRanks[presenceOf(presence, friend.user?.id ?? '')]
  return [...friends].sort(
    (a, b) => rank(a) - rank(b) || collator.compare(a.user?.username ?? '', b.user?.username ?? ''),
  )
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
