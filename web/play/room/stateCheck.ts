// The least a `State` must carry before it may replace the room: an integer `seq` to order it by,
// the seat and member lists the page draws from, and the readiness and map-status records the
// room's derived members read. A state without them is dropped and the room kept.
import type { RoomState } from './protocol'

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value)

export function isUsableRoomState(payload: Record<string, unknown>): payload is Record<string, unknown> & RoomState {
  return (
    Number.isInteger(payload.seq) &&
    Array.isArray(payload.slots) &&
    Array.isArray(payload.members) &&
    isRecord(payload.ready) &&
    isRecord(payload.map_status)
  )
}
