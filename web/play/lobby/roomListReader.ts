// The room lists of the service, read once where they enter the lobby: the answer of
// `lobby.rooms` and of the plain match listing, each bounded to the most rooms the lobby shows.
import { fieldsOf, listOf, maxNameLength, textOr, wholeOr } from '../../net/shape'
import { parseRoomLabel, type RoomLabel } from './roomLabel'

/** The rooms of a `lobby.rooms` answer whose labels read, at most `limit`. */
export function readLobbyRooms(answer: unknown, limit: number): RoomLabel[] {
  return listOf(fieldsOf(answer)?.rooms, limit, (entry) => {
    const fields = fieldsOf(entry)
    const id = textOr(fields?.id, maxNameLength)
    const label = textOr(fields?.label, Number.MAX_SAFE_INTEGER)
    return id && label !== null ? parseRoomLabel(id, label, 0) : null
  })
}

/** The rooms of a match listing whose labels read, at most `limit`. */
export function readListedMatches(answer: unknown, limit: number): RoomLabel[] {
  return listOf(fieldsOf(answer)?.matches, limit, (entry) => {
    const fields = fieldsOf(entry)
    const id = textOr(fields?.match_id, maxNameLength)
    const label = textOr(fields?.label, Number.MAX_SAFE_INTEGER)
    return id && label !== null ? parseRoomLabel(id, label, wholeOr(fields?.size) ?? 0) : null
  })
}
