// A room as the room list carries it: the JSON label that the server module writes for each room
// match, with the match id and presence count added here, and the list's order and filters.
import { gameModeById } from '../../game/solo/gameConstants'

export interface RoomLabel {
  /** The match id. */
  id: string
  v: 1
  name: string
  /** The map's digest (lower-case hex SHA-256). */
  map: string
  map_name: string
  /** Game-mode id; a label without one shows as 1. */
  game_mode: number
  host: string
  players: number
  max: number
  phase: string
  mode: string
  locked: boolean
  build: string
  /** The match's presence count where the listing gives one, else 0. */
  size: number
}

/** The filters that the server applies (and that a stream update must pass). */
export interface RoomQuery {
  build: string
  /** "all" or a room mode. */
  mode: string
  /** "all" or a room phase. */
  state: string
  map: string
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '')
const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

/** The room of a label text; null for text that is not JSON or a label of another version. */
export function parseRoomLabel(id: string, label: string, size: number): RoomLabel | null {
  let parsed: unknown
  try {
    parsed = JSON.parse(label)
  } catch {
    return null
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null
  const record = parsed as Record<string, unknown>
  if (record.v !== 1) return null
  return {
    id,
    v: 1,
    name: text(record.name),
    map: text(record.map),
    map_name: text(record.map_name),
    game_mode: count(record.game_mode) || 1,
    host: text(record.host),
    players: count(record.players),
    max: count(record.max),
    phase: text(record.phase),
    mode: text(record.mode),
    locked: record.locked === true,
    build: text(record.build),
    size: count(size),
  }
}

export function isRoomFull(label: RoomLabel): boolean {
  return label.players >= label.max
}

/** 0 free, 1 locked, 2 full, 3 in game or ranked: the list shows lower ranks first. */
export function roomRank(label: RoomLabel): number {
  if (label.phase !== 'open' || label.mode === 'ranked') return 3
  if (isRoomFull(label)) return 2
  return label.locked ? 1 : 0
}

export function compareRooms(a: RoomLabel, b: RoomLabel): number {
  return roomRank(a) - roomRank(b) || b.players - a.players || a.name.localeCompare(b.name)
}

/** A copy of a list in `compareRooms` order with the label added after every room that does not
 * come after it: what sorting the list with the label appended gives, without sorting again. */
export function withRoomInOrder(sorted: readonly RoomLabel[], label: RoomLabel): RoomLabel[] {
  let low = 0
  let high = sorted.length
  while (low < high) {
    const middle = (low + high) >>> 1
    if (compareRooms(sorted[middle]!, label) <= 0) low = middle + 1
    else high = middle
  }
  return [...sorted.slice(0, low), label, ...sorted.slice(low)]
}

/** The match-listing query of the set filters, terms joined by single blanks. */
export function labelQuery(query: RoomQuery): string {
  const terms: string[] = []
  if (query.build) terms.push(`+label.build:${query.build}`)
  if (query.mode !== 'all') terms.push(`+label.mode:${query.mode}`)
  if (query.state !== 'all') terms.push(`+label.phase:${query.state}`)
  if (query.map) terms.push(`+label.map:${query.map}`)
  return terms.join(' ')
}

export function roomMatchesFilters(label: RoomLabel, query: RoomQuery): boolean {
  return (
    (query.build === '' || query.build === label.build) &&
    (query.mode === 'all' || query.mode === label.mode) &&
    (query.state === 'all' || query.state === label.phase) &&
    (query.map === '' || query.map === label.map)
  )
}

/** The text key of a room's game mode: an id the game does not know reads as the first mode, so
 * the list never shows a key without a text. */
export function roomModeKey(label: Pick<RoomLabel, 'game_mode'>): string {
  return `gameModes.${gameModeById(label.game_mode).id}`
}
