import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { i18n } from '../../../shared/locales'
import RoomRow from '../../../play/lobby/RoomRow.vue'
import { compareRooms, labelQuery, parseRoomLabel, roomMatchesFilters, withRoomInOrder, type RoomLabel } from '../../../play/lobby/roomLabel'

const label = (fields: Record<string, unknown> = {}) =>
  JSON.stringify({ v: 1, name: 'Room', map: 'a'.repeat(64), map_name: 'Map', game_mode: 2, host: 'hana', players: 1, max: 4, phase: 'open', mode: 'normal', locked: false, build: 'b1', ...fields })

const room = (name: string, fields: Record<string, unknown> = {}): RoomLabel => parseRoomLabel(name, label({ name, ...fields }), 0)!

describe('parseRoomLabel', () => {
  it.each([
    ['another version', label({ v: 2 })],
    ['no version', JSON.stringify({ name: 'x' })],
    ['text that is not JSON', 'not json {'],
    ['a JSON list', '[1]'],
    ['JSON null', 'null'],
  ])('skips %s', (_name, text) => {
    expect(parseRoomLabel('m1', text, 3)).toBeNull()
  })

  it('reads a label of version 1 with the match id and size', () => {
    expect(parseRoomLabel('m1.node-1', label({ locked: true }), 3)).toEqual({
      id: 'm1.node-1', v: 1, name: 'Room', map: 'a'.repeat(64), map_name: 'Map', game_mode: 2, host: 'hana',
      players: 1, max: 4, phase: 'open', mode: 'normal', locked: true, build: 'b1', size: 3,
    })
  })

  it.each([[0], [undefined]])('shows game mode %s as 1', (gameMode) => {
    expect(parseRoomLabel('m', label({ game_mode: gameMode }), 0)?.game_mode).toBe(1)
  })
})

describe('compareRooms', () => {
  it('orders free rooms by players, then locked, full, and in-game or ranked rooms last, ties by name', () => {
    const expected = [
      room('Three', { players: 3 }),
      room('Alpha', { players: 2 }),
      room('Beta', { players: 2 }),
      room('Locked', { players: 3, locked: true }),
      room('Full', { players: 4 }),
      room('FullLocked', { players: 4, locked: true }),
      room('Playing', { phase: 'playing', players: 4 }),
      room('Connecting', { phase: 'connecting', players: 1 }),
      room('Ranked', { mode: 'ranked', players: 1 }),
    ]
    const shuffled = [...expected].reverse()
    shuffled.push(shuffled.shift()!)
    expect(shuffled.sort(compareRooms).map((r) => r.name)).toEqual(expected.map((r) => r.name))
  })
})

describe('withRoomInOrder', () => {
  const list = [
    room('Three', { players: 3 }),
    room('Alpha', { players: 2 }),
    room('Beta', { players: 2 }),
    room('Locked', { players: 3, locked: true }),
    room('Full', { players: 4 }),
    room('Playing', { phase: 'playing', players: 4 }),
  ]

  it.each([
    ['first', room('Four', { players: 4, max: 8 })],
    ['between two of equal rank and players', room('Alex', { players: 2 })],
    ['after an equal room', parseRoomLabel('other-id', label({ name: 'Beta', players: 2 }), 0)!],
    ['among the locked', room('Guarded', { players: 1, locked: true })],
    ['last', room('Ranked', { mode: 'ranked' })],
  ])('places a room %s as sorting the list with it appended does', (_where, added) => {
    const placed = withRoomInOrder(list, added)
    expect(placed).toEqual([...list, added].sort(compareRooms))
    expect(placed.map((r) => r.id)).toEqual([...list, added].sort(compareRooms).map((r) => r.id))
  })

  it('places rooms into an empty list and leaves the given list as it was', () => {
    const one = room('One')
    expect(withRoomInOrder([], one)).toEqual([one])
    const before = [...list]
    withRoomInOrder(list, one)
    expect(list).toEqual(before)
  })
})

describe('labelQuery', () => {
  const none = { build: '', mode: 'all', state: 'all', map: '' }
  it.each([
    [{ ...none, mode: 'custom', state: 'open' }, '+label.mode:custom +label.phase:open'],
    [none, ''],
    [{ build: 'b1', mode: 'normal', state: 'playing', map: 'ff' }, '+label.build:b1 +label.mode:normal +label.phase:playing +label.map:ff'],
  ])('%o gives "%s"', (query, text) => {
    expect(labelQuery(query)).toBe(text)
  })
})

describe('roomMatchesFilters', () => {
  const none = { build: '', mode: 'all', state: 'all', map: '' }
  const open = room('R')
  it.each([
    [none, true],
    [{ ...none, build: 'b1' }, true],
    [{ ...none, build: 'b2' }, false],
    [{ ...none, mode: 'custom' }, false],
    [{ ...none, state: 'open', mode: 'normal' }, true],
    [{ ...none, state: 'playing' }, false],
    [{ ...none, map: 'b'.repeat(64) }, false],
  ])('%o: %s', (query, passes) => {
    expect(roomMatchesFilters(open, query)).toBe(passes)
  })
})

describe('the game mode of a listed room', () => {
  it.each([
    [2, 'Free for All'],
    [9, 'Team Alliance'],
    [2.5, 'Battle'],
    [4, 'Battle'],
    [-3, 'Battle'],
  ])('shows game mode %s by its text, never a key', (gameMode, text) => {
    i18n.global.locale.value = 'en'
    const row = mount(
      { components: { RoomRow }, template: '<table><tbody><RoomRow :room="room" own-build :joined="false" :busy="false" friends="" /></tbody></table>', data: () => ({ room: room('r', { game_mode: gameMode }) }) },
      { global: { plugins: [i18n] } },
    )
    expect(row.findAll('td')[2]!.text()).toBe(text)
    row.unmount()
  })
})
