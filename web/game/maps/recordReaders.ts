// Map records as the service answers them (`map.get`, `map.list`, `map.library`), read once where
// they enter: a record without a digest or a player count is skipped, texts and lists are
// bounded, and the co-op fields keep only values the room can pass on.
import { cutText, fieldsOf, listOf, maxNameLength, numberOr, setWhen, textOr, wholeOr } from '../../net/shape'
import { maxStartWaypoints } from './mapInfo'
import type { MapRecord } from './records'

/** The longest map name kept: a file's name is cut to 96 characters on reading, and the
 * service may hold a longer one; past this nothing more is shown. */
export const maxMapRecordName = 256
/** A list answer holds at most this many maps (the pages ask for 24 or 50). */
export const maxListedMaps = 100
/** Tags of one map (seven are known). */
export const maxMapTags = 16
/** Country indexes a co-op map allows (ten countries). */
export const maxCoopPlayers = 32

const digestPattern = /^[0-9a-f]{64}$/

/** `coop_enemies` is handed on to the room as it came: a number, a text or a short list of them. */
function passedOn(value: unknown): unknown {
  if (numberOr(value) !== null || textOr(value) !== null || typeof value === 'boolean') return value
  if (Array.isArray(value) && value.length <= maxCoopPlayers && value.every((item) => numberOr(item) !== null)) return value
  return null
}

/** One map record, or null when it has no digest or no player count. */
export function readMapRecord(value: unknown): MapRecord | null {
  const fields = fieldsOf(value)
  const sha256 = textOr(fields?.sha256, 64)
  const players = wholeOr(fields?.players, 0, maxStartWaypoints)
  if (!fields || sha256 === null || !digestPattern.test(sha256) || players === null) return null
  const map: MapRecord = { sha256, name: cutText(fields.name, maxMapRecordName), players }
  setWhen(map, 'byte_length', wholeOr(fields.byte_length))
  setWhen(map, 'status', textOr(fields.status))
  for (const key of ['official', 'public', 'mine'] as const) if (typeof fields[key] === 'boolean') map[key] = fields[key]
  setWhen(map, 'width', wholeOr(fields.width, 0, 1 << 16))
  setWhen(map, 'height', wholeOr(fields.height, 0, 1 << 16))
  setWhen(map, 'theater', textOr(fields.theater))
  if (Array.isArray(fields.game_modes)) map.game_modes = listOf(fields.game_modes, maxMapTags, (tag) => textOr(tag))
  setWhen(map, 'coop_ais', wholeOr(fields.coop_ais, 0, maxStartWaypoints))
  if (Array.isArray(fields.coop_players)) map.coop_players = listOf(fields.coop_players, maxCoopPlayers, (index) => wholeOr(index, 0, 255))
  setWhen(map, 'coop_enemies', passedOn(fields.coop_enemies))
  setWhen(map, 'uploader', textOr(fields.uploader, maxNameLength))
  setWhen(map, 'uploader_id', textOr(fields.uploader_id, maxNameLength))
  setWhen(map, 'created_at', textOr(fields.created_at))
  setWhen(map, 'last_played_at', textOr(fields.last_played_at))
  setWhen(map, 'plays', wholeOr(fields.plays))
  setWhen(map, 'unique_players', wholeOr(fields.unique_players))
  return map
}

/** The maps of a `map.list` or `map.library` answer, with `total` (0 when it gives none). */
export function readMapList(answer: unknown): { maps: MapRecord[]; total: number } {
  const fields = fieldsOf(answer)
  return { maps: listOf(fields?.maps, maxListedMaps, readMapRecord), total: wholeOr(fields?.total) ?? 0 }
}
