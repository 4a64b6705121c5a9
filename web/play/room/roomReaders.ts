// The room messages of the server, read once where they enter the room store: the whole
// `State`, a chat line and a game's end. Texts and lists are bounded; a state without its
// sequence, revision or phase is no state. A seat never disappears (its index is its place in
// the list), so a seat that does not read becomes a closed one.
import { cutText, fieldsOf, flag, listOf, maxFieldLength, maxNameLength, numberOr, textOr, wholeOr } from '../../net/shape'
import { maxStartWaypoints } from '../../game/maps/mapInfo'
import { maxCoopPlayers, maxMapRecordName, maxMapTags } from '../../game/maps/recordReaders'
import {
  roomChatLimit,
  roomOptionToggles,
  type GameEnded,
  type MapStatusValue,
  type RoomChatLine,
  type RoomMap,
  type RoomMember,
  type RoomMode,
  type RoomOptions,
  type RoomPhase,
  type RoomSlot,
  type RoomState,
  type SlotKind,
} from './protocol'

/** Seats of one room: a map has at most 30 start positions; a few more leave room for a server
 * that counts differently, while the start check still sees too many. */
export const maxRoomSlots = 64
/** Everybody in one room, seated and spectating. */
export const maxRoomMembers = 128
/** A chat line's text: the page sends at most 2048 bytes, and a server keeps no longer line. */
export const maxChatText = 2048
/** Game modes a room may offer. */
export const maxRoomGameModes = 32

const phases: readonly RoomPhase[] = ['open', 'connecting', 'playing', 'closed']
const modes: readonly RoomMode[] = ['normal', 'custom', 'ranked']
const slotKinds: readonly SlotKind[] = ['human', 'ai', 'open', 'closed']
const mapStatuses: readonly MapStatusValue[] = ['downloading', 'installed', 'invalid', 'missing']

function oneOf<T extends string>(value: unknown, allowed: readonly T[]): T | null {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : null
}

const whole = (value: unknown, fallback: number): number => wholeOr(value, Number.MIN_SAFE_INTEGER) ?? fallback

function readRoomMap(value: unknown): RoomMap {
  const fields = fieldsOf(value) ?? {}
  return {
    sha256: cutText(fields.sha256, 64),
    name: cutText(fields.name, maxMapRecordName),
    byte_length: wholeOr(fields.byte_length) ?? 0,
    players: wholeOr(fields.players, 0, maxStartWaypoints) ?? 0,
    official: flag(fields.official),
    width: wholeOr(fields.width, 0, 1 << 16) ?? 0,
    height: wholeOr(fields.height, 0, 1 << 16) ?? 0,
    theater: cutText(fields.theater),
    game_modes: listOf(fields.game_modes, maxMapTags, (tag) => textOr(tag)),
    coop_ais: wholeOr(fields.coop_ais, 0, maxStartWaypoints) ?? 0,
    coop_players: listOf(fields.coop_players, maxCoopPlayers, (index) => wholeOr(index, 0, 255)),
    coop_enemies: numberOr(fields.coop_enemies) ?? 0,
  }
}

/** The options as the server gave them: a field of the wrong type is left out rather than
 * guessed, so a settings change sends back only what the server said. */
function readOptions(value: unknown): RoomOptions {
  const fields = fieldsOf(value) ?? {}
  const options: Record<string, number | boolean> = {}
  for (const key of ['game_speed', 'credits', 'unit_count', 'tech_level', 'coop_difficulty']) {
    const number = wholeOr(fields[key], Number.MIN_SAFE_INTEGER)
    if (number !== null) options[key] = number
  }
  for (const toggle of roomOptionToggles) if (typeof fields[toggle] === 'boolean') options[toggle] = fields[toggle]
  return options as RoomOptions
}

function readSlot(value: unknown): RoomSlot {
  const fields = fieldsOf(value) ?? {}
  const slot: RoomSlot = {
    kind: oneOf(fields.kind, slotKinds) ?? 'closed',
    country: whole(fields.country, -1),
    color: whole(fields.color, -1),
    team: whole(fields.team, -1),
    start: whole(fields.start, -2),
  }
  const userId = textOr(fields.user_id, maxNameLength)
  if (userId !== null) slot.user_id = userId
  if (typeof fields.name === 'string') slot.name = cutText(fields.name, maxNameLength)
  const difficulty = wholeOr(fields.difficulty, Number.MIN_SAFE_INTEGER)
  if (difficulty !== null) slot.difficulty = difficulty
  return slot
}

function readMember(value: unknown): RoomMember | null {
  const fields = fieldsOf(value)
  const userId = textOr(fields?.user_id, maxNameLength)
  if (!fields || !userId) return null
  return { user_id: userId, name: cutText(fields.name, maxNameLength), connected: flag(fields.connected), spectator: flag(fields.spectator) }
}

/** Entries of an object keyed by user id, at most `maxRoomMembers` of them. */
function readByUser<T>(value: unknown, read: (entry: unknown) => T | null): Record<string, T> {
  const fields = fieldsOf(value)
  const out: Record<string, T> = {}
  if (!fields) return out
  let kept = 0
  for (const key in fields) {
    if (kept >= maxRoomMembers) break
    if (key.length > maxNameLength || key === '__proto__') continue
    const entry = read(fields[key])
    if (entry === null) continue
    out[key] = entry
    kept++
  }
  return out
}

/** One chat line, or null when it has no text. */
export function readRoomChatLine(value: unknown): RoomChatLine | null {
  const fields = fieldsOf(value)
  if (!fields || typeof fields.text !== 'string') return null
  const at = numberOr(fields.at) ?? textOr(fields.at) ?? 0
  const line: RoomChatLine = {
    at,
    user_id: cutText(fields.user_id, maxNameLength),
    name: cutText(fields.name, maxNameLength),
    text: cutText(fields.text, maxChatText),
  }
  const system = textOr(fields.system)
  if (system) line.system = system
  return line
}

/** The room's chat lines: the newest `roomChatLimit` of them. */
function readChat(value: unknown): RoomChatLine[] | undefined {
  if (!Array.isArray(value)) return undefined
  const newest = value.length > roomChatLimit * 4 ? value.slice(value.length - roomChatLimit * 4) : value
  const lines = listOf(newest, newest.length, readRoomChatLine)
  return lines.length > roomChatLimit ? lines.slice(lines.length - roomChatLimit) : lines
}

/** A whole room state, or null when it has no sequence number, revision or known phase, or lacks
 * the seat and member lists or the readiness and map-status records the page draws from. */
export function readRoomState(value: unknown): RoomState | null {
  const fields = fieldsOf(value)
  if (!fields) return null
  const seq = wholeOr(fields.seq, Number.MIN_SAFE_INTEGER)
  const revision = wholeOr(fields.revision, Number.MIN_SAFE_INTEGER)
  const phase = oneOf(fields.phase, phases)
  if (seq === null || revision === null || phase === null) return null
  if (!Array.isArray(fields.slots) || !Array.isArray(fields.members)) return null
  if (!fieldsOf(fields.ready) || !fieldsOf(fields.map_status)) return null
  const state: RoomState = {
    seq,
    revision,
    phase,
    game_id: cutText(fields.game_id, maxNameLength),
    host_id: cutText(fields.host_id, maxNameLength),
    name: cutText(fields.name, maxFieldLength),
    mode: oneOf(fields.mode, modes) ?? 'normal',
    game_modes: listOf(fields.game_modes, maxRoomGameModes, (id) => wholeOr(id)),
    locked: flag(fields.locked),
    build: cutText(fields.build, maxFieldLength),
    map: readRoomMap(fields.map),
    options: readOptions(fields.options),
    slots: listOf(fields.slots, maxRoomSlots, readSlot),
    members: listOf(fields.members, maxRoomMembers, readMember),
    ready: readByUser(fields.ready, (entry) => {
      const at = wholeOr(fieldsOf(entry)?.revision, Number.MIN_SAFE_INTEGER)
      return at === null ? null : { revision: at }
    }),
    map_status: readByUser(fields.map_status, (entry) => oneOf(entry, mapStatuses)),
  }
  const gameMode = wholeOr(fields.game_mode)
  if (gameMode !== null) state.game_mode = gameMode
  const chat = readChat(fields.chat)
  if (chat) state.chat = chat
  return state
}

/** A game's end, or null without a game id. */
export function readGameEnded(value: unknown): GameEnded | null {
  const fields = fieldsOf(value)
  const gameId = textOr(fields?.game_id, maxNameLength)
  if (!fields || gameId === null) return null
  return {
    game_id: gameId,
    status: fields.status === 'finished' ? 'finished' : 'aborted',
    code: cutText(fields.code),
    message: cutText(fields.message, maxChatText),
  }
}
