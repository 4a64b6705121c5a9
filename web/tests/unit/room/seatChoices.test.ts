import { describe, expect, it } from 'vitest'
import type { RoomSlot } from '../../../play/room/protocol'
import { canEditSeat, colorChoices, shownSeats, startChoices, teamChoices } from '../../../play/room/seatChoices'
import { roomHint } from '../../../play/room/roomHints'
import { roomState } from '../support/roomFakes'

const t = (key: string) => key
const seat = (kind: RoomSlot['kind'], fields: Partial<RoomSlot> = {}): RoomSlot => ({ kind, country: -1, color: -1, team: -1, start: -2, ...fields })
const disabledValues = (options: { value: number; disabled?: boolean }[]) => options.filter((o) => o.disabled).map((o) => o.value)

describe('seat choices', () => {
  it('disables colours other seats hold until more than 8 seats are taken', () => {
    const eight = roomState({ slots: [seat('human', { user_id: 'me', color: 0 }), ...Array.from({ length: 7 }, (_, i) => seat('ai', { color: i + 1 === 7 ? 7 : i + 1 })), seat('open', { color: 3 })] })
    expect(disabledValues(colorChoices(eight, 0, t))).toEqual([1, 2, 3, 4, 5, 6, 7])
    const nine = roomState({ slots: [...eight.slots.slice(0, 8), seat('ai', { color: 2 })] })
    expect(disabledValues(colorChoices(nine, 0, t))).toEqual([])
  })

  it('never offers a start another seat holds, and counts co-op AIs off the starts', () => {
    const room = roomState({ slots: [seat('human', { user_id: 'me', start: 1 }), seat('ai', { start: 0 }), seat('closed', { start: 2 })] })
    expect(disabledValues(startChoices(room, 0, t))).toEqual([0])
    expect(disabledValues(startChoices(room, 1, t))).toEqual([1])
    const coop = roomState({ game_mode: 3, map: { ...room.map, players: 6, coop_ais: 2, game_modes: ['cooperative'] } })
    expect(startChoices(coop, 0, t).map((o) => o.label)).toEqual(['room.auto', '1', '2', '3', '4'])
  })

  it.each([
    [1, 2, ['room.none', '1', '2']],
    [1, 5, ['room.none', '1', '2', '3', '4', '5']],
    [2, 5, ['room.none']],
  ])('offers teams in mode %i with %i taken seats as %j', (mode, taken, labels) => {
    const room = roomState({ game_mode: mode, slots: Array.from({ length: taken }, () => seat('ai')) })
    expect(teamChoices(room, t).map((o) => o.label)).toEqual(labels)
  })

  it('caps the teams at 30', () => {
    const room = roomState({ slots: Array.from({ length: 31 }, () => seat('ai')) })
    expect(teamChoices(room, t)).toHaveLength(31)
  })

  it('lets a user edit the own seat, and the host the AI seats, while the room is open and not ranked', () => {
    const room = roomState({ slots: [seat('human', { user_id: 'me' }), seat('ai'), seat('human', { user_id: 'u2' })] })
    expect([0, 1, 2].map((i) => canEditSeat(room, i, 'me'))).toEqual([true, true, false])
    expect([0, 1, 2].map((i) => canEditSeat(room, i, 'u2'))).toEqual([false, false, true])
    expect(canEditSeat({ ...room, mode: 'ranked' }, 0, 'me')).toBe(false)
    expect(canEditSeat({ ...room, phase: 'connecting' }, 0, 'me')).toBe(false)
  })

  it('folds to the taken seats and the first open one', () => {
    const room = roomState({ slots: [seat('human', { user_id: 'me' }), seat('open'), seat('closed'), seat('open'), seat('ai')] })
    expect(shownSeats(room, false)).toEqual([0, 1, 4])
    expect(shownSeats(room, true)).toEqual([0, 1, 2, 3, 4])
  })
})

describe('room hint', () => {
  const base = { open: true, ranked: false, isHost: false, ready: false, mapInstalled: true, readiness: '', blockers: [] as string[] }
  it.each([
    ['host sees the blockers joined', { ...base, isHost: true, blockers: ['map_mismatch', 'not_enough_players'] }, 'blockers.map_mismatch；blockers.not_enough_players'],
    ['host sees readiness first', { ...base, isHost: true, readiness: 'engine', blockers: ['map_mismatch'] }, 'engine'],
    ['guest waits for the map', { ...base, mapInstalled: false }, 'room.hintMap'],
    ['a ready guest sees nothing', { ...base, ready: true, mapInstalled: false }, ''],
    ['nothing once the game starts', { ...base, open: false, readiness: 'engine' }, ''],
  ])('%s', (_name, input, expected) => {
    expect(roomHint(input, t)).toBe(expected)
  })
})
