// The lobby's persisted filters, kept in local storage under `qelm.lobby.filters`.
import type { RoomPhase } from '../room/protocol'

export type LobbyMode = 'all' | 'normal' | 'custom' | 'ranked'
export type LobbyState = 'all' | RoomPhase

export interface LobbyFilters {
  mode: LobbyMode
  state: LobbyState
  hideFull: boolean
  hideLocked: boolean
}

export const lobbyFiltersKey = 'qelm.lobby.filters'

export const defaultLobbyFilters: LobbyFilters = { mode: 'all', state: 'all', hideFull: false, hideLocked: false }

const modes: readonly string[] = ['all', 'normal', 'custom', 'ranked']
const states: readonly string[] = ['all', 'open', 'connecting', 'playing', 'closed']

/** The stored filters, each field of its right kind; anything unreadable reads as the default. */
export function lobbyFiltersFrom(stored: unknown): LobbyFilters {
  const filters = { ...defaultLobbyFilters }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return filters
  const record = stored as Record<string, unknown>
  if (typeof record.mode === 'string' && modes.includes(record.mode)) filters.mode = record.mode as LobbyMode
  if (typeof record.state === 'string' && states.includes(record.state)) filters.state = record.state as LobbyState
  if (typeof record.hideFull === 'boolean') filters.hideFull = record.hideFull
  if (typeof record.hideLocked === 'boolean') filters.hideLocked = record.hideLocked
  return filters
}
