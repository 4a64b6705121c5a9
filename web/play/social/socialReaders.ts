// The social answers of the service, read once where they enter the `social` store: the friends
// listing and the presence answer. A friend without a user id or a known relation is skipped;
// names and statuses are bounded.
import type { Friend } from '@heroiclabs/nakama-js'
import { cutText, fieldsOf, listOf, maxNameLength, textOr, wholeOr } from '../../net/shape'

/** A published status is a small JSON object ({state, room}); a longer text is no status. */
export const maxStatusText = 1024

function readFriend(value: unknown): Friend | null {
  const fields = fieldsOf(value)
  const user = fieldsOf(fields?.user)
  const id = textOr(user?.id, maxNameLength)
  const state = wholeOr(fields?.state, 0, 3)
  if (!fields || !user || !id || state === null) return null
  return { user: { id, username: cutText(user.username, maxNameLength), online: user.online === true }, state }
}

/** The friends of a friends listing, at most `limit`. */
export function readFriends(answer: unknown, limit: number): Friend[] {
  return listOf(fieldsOf(answer)?.friends, limit, readFriend)
}

/** The statuses of a `lobby.presence` answer by user id, for the users asked about only. */
export function readPresenceAnswer(answer: unknown, asked: readonly string[]): Map<string, string> {
  const wanted = new Set(asked)
  const statuses = new Map<string, string>()
  for (const player of listOf(fieldsOf(answer)?.players, asked.length, fieldsOf)) {
    const user = textOr(player.user, maxNameLength)
    if (user === null || !wanted.has(user)) continue
    statuses.set(user, textOr(player.status, maxStatusText) ?? '')
  }
  return statuses
}
