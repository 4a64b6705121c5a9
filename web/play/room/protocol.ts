// The room match protocol: op codes, the records of the room state, the close reasons and the
// byte form of every message.
import { roomOptions } from '../../game/solo/gameConstants'

export const OpCode = {
  Settings: 1,
  Slot: 2,
  SlotConfig: 3,
  Ready: 4,
  MapStatus: 5,
  Kick: 6,
  TransferHost: 7,
  Start: 8,
  Chat: 9,
  Sync: 10,
  TakeSlot: 11,
  Leave: 12,
  Spectate: 13,
  RelayLatency: 14,
  State: 100,
  ChatMessage: 102,
  StartRejected: 104,
  GameStarted: 105,
  GameEnded: 106,
  Error: 107,
  RoomClosed: 108,
  Kicked: 109,
} as const

export type OpCode = (typeof OpCode)[keyof typeof OpCode]

export type RoomPhase = 'open' | 'connecting' | 'playing' | 'closed'
export type RoomMode = 'normal' | 'custom' | 'ranked'
export type SlotKind = 'human' | 'ai' | 'open' | 'closed'
export type MapStatusValue = 'downloading' | 'installed' | 'invalid' | 'missing'

export interface RoomMap {
  sha256: string
  name: string
  byte_length: number
  players: number
  official: boolean
  width: number
  height: number
  theater: string
  game_modes: string[]
  coop_ais: number
  coop_players: number[]
  coop_enemies: number
}

/** The on/off room options, in the order the room shows them: the game constants' list. */
export const roomOptionToggles = roomOptions

export type RoomOptionToggle = (typeof roomOptionToggles)[number]

export type RoomOptions = {
  game_speed: number
  credits: number
  unit_count: number
  tech_level: number
  coop_difficulty: number
} & Record<RoomOptionToggle, boolean>

export interface RoomSlot {
  kind: SlotKind
  user_id?: string
  name?: string
  country: number
  color: number
  team: number
  start: number
  difficulty?: number
}

export interface RoomMember {
  user_id: string
  name: string
  connected: boolean
  spectator: boolean
}

export interface RoomChatLine {
  at: number | string
  user_id: string
  name: string
  text: string
  system?: string
}

export interface RoomState {
  seq: number
  revision: number
  phase: RoomPhase
  game_id: string
  host_id: string
  name: string
  mode: RoomMode
  game_mode?: number
  game_modes: number[]
  locked: boolean
  build: string
  map: RoomMap
  options: RoomOptions
  slots: RoomSlot[]
  members: RoomMember[]
  ready: Record<string, { revision: number }>
  map_status: Record<string, MapStatusValue>
  chat?: RoomChatLine[]
}

export interface GameEnded {
  game_id: string
  status: 'finished' | 'aborted'
  code: string
  message: string
}

export type SlotField = 'country' | 'color' | 'team' | 'start' | 'difficulty'

/** The join metadata: own build identity and the room password (empty for none). */
export interface JoinMetadata {
  build: string
  password: string
}

export const roomRequestTimeout = 6000
export const roomStartTimeout = 10000
export const roomChatLimit = 200
export const roomRejoinTries = 4
export const roomRejoinDelay = 2000
export const maxRoomParticipants = 30
/** Failures of a re-join that are worth another try. */
export const roomRetryCodes: readonly string[] = ['network_error', 'request_failed', 'service_unavailable', 'rate_limited', 'already_joined', 'session_replaced']

/** The game-mode id of a state: 0 or absent reads as 1. */
export const roomGameMode = (room: Pick<RoomState, 'game_mode'>): number => room.game_mode || 1

/** The key of the `room` text group that tells why the room closed. */
export function closedReasonKey(reason: string): string {
  switch (reason) {
    case 'host_left':
      return 'closedHost'
    case 'kicked':
      return 'closedKicked'
    case 'game_over':
      return 'closedOver'
    case 'match_declined':
      return 'closedDeclined'
    case 'server_shutdown':
      return 'closedServer'
    default:
      return 'closedEmpty'
  }
}

/** A message's data: the UTF-8 bytes of its JSON text, in an array of exactly that length (the
 * client library encodes an array's whole buffer, and its text path cannot carry non-Latin-1). */
export function encodeRoomData(payload: object): Uint8Array {
  return new TextEncoder().encode(JSON.stringify(payload))
}

/** An incoming message's data as an object; empty data is the empty object. */
export function decodeRoomData(data: Uint8Array | string | undefined): Record<string, unknown> {
  const text = typeof data === 'string' ? data : data && data.length > 0 ? new TextDecoder().decode(data) : ''
  if (text === '') return {}
  const parsed: unknown = JSON.parse(text)
  return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {}
}
