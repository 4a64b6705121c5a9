// The social graph's records as the game server and the server module send them.
import type { Friend } from '@heroiclabs/nakama-js'

/** The relation to a player, as the server numbers it. */
export const FriendState = { mutual: 0, sent: 1, received: 2, blocked: 3 } as const

export type Relation = 'mutual' | 'sent' | 'received' | 'blocked' | 'none'

const relationNames: Record<number, Relation> = { 0: 'mutual', 1: 'sent', 2: 'received', 3: 'blocked' }

export function relationOf(state: number | undefined): Relation {
  return (state !== undefined && relationNames[state]) || 'none'
}

export type FriendRecord = Friend

/** What a friend shows as: online, offline, in a room or in a game. */
export type Presence = 'online' | 'offline' | 'room' | 'in_game'

/** The status a signed-in player publishes: {state, room}. */
export interface PresenceStatus {
  state: 'online' | 'room' | 'in_game'
  room?: string
}

/** A published status as read: "room" and "in_game" stand, anything else is "online". */
export function readPresenceStatus(text: string | undefined): { state: PresenceStatus['state']; room: string } {
  let parsed: unknown
  try {
    parsed = JSON.parse(text ?? '')
  } catch {
    return { state: 'online', room: '' }
  }
  const record = typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {}
  const state = record.state === 'room' || record.state === 'in_game' ? record.state : 'online'
  const room = typeof record.room === 'string' ? record.room : ''
  return { state, room }
}

export function presenceStatusText(state: PresenceStatus['state'], room: string | null): string {
  const status: PresenceStatus = room ? { state, room } : { state }
  return JSON.stringify(status)
}

/** The notification codes the page acts on: the server's own are negative, the module's positive. */
export const NotificationCode = {
  RoomInvite: 100,
  DirectMessage: 101,
  OfflineChat: -1,
  FriendRequest: -2,
  FriendAccepted: -3,
  SessionReplaced: -7,
} as const

/** A notification's content, sent as JSON text or as an object; anything else is empty. */
export function readContent(content: unknown): Record<string, unknown> {
  let value = content
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value)
    } catch {
      return {}
    }
  }
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {}
}

/** The longest text kept of a notification's field (a name, a room name, a message): the page
 * sends messages of at most 2048 bytes. */
export const maxNoticeText = 2048

export function textField(record: Record<string, unknown>, key: string): string {
  const value = record[key]
  return typeof value === 'string' ? value.slice(0, maxNoticeText) : ''
}

export interface InviteEntry {
  id: string
  roomId: string
  roomName: string
  from: string
  at: number
}

export interface DirectLine {
  id: string
  at: number
  from: string
  mine: boolean
  text: string
}

export interface DirectChat {
  channelId?: string
  lines: DirectLine[]
}

const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i

/** A room id that another player published is used only when it names a match on a known node. */
export function isKnownRoomId(id: string, knownNodes: ReadonlySet<string>): boolean {
  const dot = id.indexOf('.')
  if (dot < 0) return false
  return uuidPattern.test(id.slice(0, dot)) && knownNodes.has(id.slice(dot + 1))
}
