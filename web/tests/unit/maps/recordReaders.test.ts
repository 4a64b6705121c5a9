import { describe, expect, it } from 'vitest'
import { readMapList, readMapRecord } from '../../../game/maps/recordReaders'

const sha = 'ab'.repeat(32)

describe('map records from the service', () => {
  it.each([
    ['no digest', { name: 'x', players: 4 }],
    ['a digest that is no lower-case hex', { sha256: 'AB'.repeat(32), players: 4 }],
    ['no player count', { sha256: sha, name: 'x' }],
    ['more players than start positions', { sha256: sha, players: 31 }],
    ['a list', [sha]],
  ])('skip a record with %s', (_, value) => {
    expect(readMapRecord(value)).toBeNull()
  })

  it('keep twelve players, the declared size, the co-op fields and a bounded name', () => {
    const map = readMapRecord({
      sha256: sha,
      name: 'n'.repeat(1000),
      players: 12,
      byte_length: 2 ** 40,
      coop_ais: 2,
      coop_players: [0, 'x', 2],
      coop_enemies: 3,
      theater: 'x modal-backdrop',
      official: 'yes',
    })!
    expect(map).toMatchObject({ players: 12, byte_length: 2 ** 40, coop_ais: 2, coop_players: [0, 2], coop_enemies: 3, theater: 'x modal-backdrop' })
    expect(map.name).toHaveLength(256)
    expect('official' in map).toBe(false)
  })

  it('a list answer keeps the records that read and a whole total', () => {
    expect(readMapList({ maps: [null, { sha256: sha, players: 2 }, 'x'], total: 'many' })).toEqual({ maps: [{ sha256: sha, name: '', players: 2 }], total: 0 })
    expect(readMapList(null)).toEqual({ maps: [], total: 0 })
  })
})
