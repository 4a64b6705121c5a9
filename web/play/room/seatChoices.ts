// What a seat may choose: the country, colour, team, start and AI difficulty lists with the
// values other seats hold disabled, the seat's badge, and who may edit which seat.
import { colorList, countryList, gameModeById, roomAiDifficulties } from '../../game/solo/gameConstants'
import type { SelectOption } from '../../shared/widgets/AppSelect.vue'
import { roomGameMode, type RoomSlot, type RoomState } from './protocol'

type Translate = (key: string, values?: Record<string, unknown>) => string

const isTaken = (seat: RoomSlot) => seat.kind === 'human' || seat.kind === 'ai'

/** Seats of humans and AIs. */
export const takenSeats = (room: RoomState): number => room.slots.filter(isTaken).length

/** The room may be edited: gathering players and not ranked. */
export const isEditable = (room: RoomState): boolean => room.phase === 'open' && room.mode !== 'ranked'

export function canEditSeat(room: RoomState, index: number, userId: string): boolean {
  const seat = room.slots[index]
  if (!seat || !isEditable(room)) return false
  return (seat.kind === 'human' && seat.user_id === userId) || (seat.kind === 'ai' && room.host_id === userId)
}

function usedByOthers(room: RoomState, index: number, field: 'color' | 'start', value: number): boolean {
  return room.slots.some((seat, i) => i !== index && isTaken(seat) && seat[field] === value)
}

export function countryChoices(room: RoomState, t: Translate): SelectOption<number>[] {
  const mode = gameModeById(roomGameMode(room))
  const allowed = mode.coop && room.map.coop_players?.length > 0 ? room.map.coop_players : null
  const countries = countryList
    .filter((country) => !allowed || allowed.includes(country.index))
    .map((country) => ({ value: country.index, label: t(`countries.${country.key}`), group: t(`sides.${country.side}`) }))
  return [{ value: -1, label: t('room.random') }, ...countries]
}

export function colorChoices(room: RoomState, index: number, t: Translate): SelectOption<number>[] {
  const own = room.slots[index]?.color
  const mayRepeat = takenSeats(room) > 8
  return [
    { value: -1, label: t('room.random'), swatch: '?' },
    ...colorList.map((entry) => ({
      value: entry.index,
      label: t(`colors.${entry.key}`),
      swatch: entry.color,
      disabled: !mayRepeat && entry.index !== own && usedByOthers(room, index, 'color', entry.index),
    })),
  ]
}

/** Teams only in modes with alliances: 1 to n, n = the taken seats within 2 to 30. */
export function teamChoices(room: RoomState, t: Translate): SelectOption<number>[] {
  const none = { value: -1, label: t('room.none') }
  if (!gameModeById(roomGameMode(room)).allies) return [none]
  const n = Math.max(2, Math.min(30, takenSeats(room)))
  return [none, ...Array.from({ length: n }, (_, i) => ({ value: i, label: String(i + 1) }))]
}

/** Starts 1 to p, p = the map's players less its co-op AIs in a co-op game. */
export function startChoices(room: RoomState, index: number, t: Translate): SelectOption<number>[] {
  const coop = gameModeById(roomGameMode(room)).coop
  const p = Math.max(0, room.map.players - (coop ? (room.map.coop_ais ?? 0) : 0))
  const own = room.slots[index]?.start
  return [
    { value: -2, label: t('room.auto') },
    ...Array.from({ length: p }, (_, i) => ({ value: i, label: String(i + 1), disabled: i !== own && usedByOthers(room, index, 'start', i) })),
  ]
}

export function difficultyChoices(t: Translate): SelectOption<number>[] {
  return roomAiDifficulties.map((d) => ({ value: d.value, label: t(`difficulty.${d.key}`) }))
}

/** The name of an AI difficulty; a seat without one is normal. */
export function difficultyName(value: number | undefined, t: Translate): string {
  const entry = roomAiDifficulties.find((d) => d.value === (value ?? 1)) ?? roomAiDifficulties[1]!
  return t(`difficulty.${entry.key}`)
}

export interface SeatBadge {
  look: 'ready' | 'idle' | 'pending'
  key: string
}

export function seatBadge(room: RoomState, seat: RoomSlot): SeatBadge {
  if (seat.kind === 'ai') return { look: 'ready', key: 'room.readyState' }
  const userId = seat.user_id ?? ''
  const member = room.members.find((m) => m.user_id === userId)
  if (!member?.connected) return { look: 'idle', key: 'room.disconnected' }
  if (userId === room.host_id) return { look: 'ready', key: 'room.host' }
  if (room.ready[userId]?.revision === room.revision) return { look: 'ready', key: 'room.readyState' }
  if (room.map_status[userId] === 'downloading') return { look: 'pending', key: 'room.preparing' }
  return { look: 'idle', key: 'room.notReady' }
}

/** The seats the list shows: all when unfolded, else the taken ones and the first open seat. */
export function shownSeats(room: RoomState, unfolded: boolean): number[] {
  const all = room.slots.map((_, i) => i)
  if (unfolded) return all
  const firstOpen = room.slots.findIndex((seat) => seat.kind === 'open')
  return all.filter((i) => isTaken(room.slots[i]!) || i === firstOpen)
}
