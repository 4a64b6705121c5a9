// `qelm.lastRoom` (local storage): the type and map of the last room created.
import { readText, writeText } from '../../net/webStorage'

export const lastRoomKey = 'qelm.lastRoom'

export type RoomType = 'normal' | 'custom'

export interface LastRoom {
  mode?: string
  map?: string
}

export function readLastRoom(): LastRoom {
  try {
    const parsed: unknown = JSON.parse(readText('local', lastRoomKey) ?? 'null')
    if (typeof parsed !== 'object' || parsed === null) return {}
    const { mode, map } = parsed as Record<string, unknown>
    return { ...(typeof mode === 'string' ? { mode } : {}), ...(typeof map === 'string' ? { map } : {}) }
  } catch {
    return {}
  }
}

export function writeLastRoom(mode: RoomType, map: string): void {
  writeText('local', lastRoomKey, JSON.stringify({ mode, map }))
}

/** The remembered type when it is one the dialog offers, else "normal". */
export function initialRoomType(last: LastRoom): RoomType {
  return last.mode === 'custom' || last.mode === 'normal' ? last.mode : 'normal'
}
