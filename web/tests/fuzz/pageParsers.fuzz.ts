// Every page-side reader of outside bytes, fed generated and mangled input for a fixed time each:
// map files, the spawn description's relay section, room labels and the engine's settings file.
// QELM_FUZZ_MS sets the time per property (default 2000 ms).
import fc from 'fast-check'
import { describe, expect, test } from 'vitest'
import { maxMapNameLength, parseMapInfo, startPreview } from '../../game/maps/mapInfo'
import { binaryBytes } from '../../game/maps/bytes'
import { relayCredentials } from '../../game/run/relay'
import { parseRoomLabel } from '../../play/lobby/roomLabel'
import { gameSettingItems, readGameSettings, writeGameSettings, type GameSettingValues } from '../../game/settings/gameSettings'

const budgetMs = Number(process.env.QELM_FUZZ_MS ?? 2000)
const run = { interruptAfterTimeLimit: budgetMs, numRuns: Number.MAX_SAFE_INTEGER, markInterruptAsFailure: false }
const timeout = budgetMs + 30000

/** Text of one byte per character. */
const byteText = fc.uint8Array({ maxLength: 2048 }).map((bytes) => String.fromCharCode(...bytes))

/** INI-like text: section headers, key lines, comments and junk, joined by LF or CR LF. */
function iniText(sections: string[], keys: string[]): fc.Arbitrary<string> {
  const blanks = fc.constantFrom('', ' ', '\t', ' \t ')
  const known = (names: string[]) =>
    fc.tuple(fc.constantFrom(...names), fc.constantFrom('same', 'lower', 'upper')).map(([n, c]) =>
      c === 'lower' ? n.toLowerCase() : c === 'upper' ? n.toUpperCase() : n,
    )
  const header = (name: fc.Arbitrary<string>) => fc.tuple(blanks, name, blanks).map(([a, n, b]) => `${a}[${n}]${b}`)
  const keyLine = (key: fc.Arbitrary<string>) =>
    fc
      .tuple(key, blanks, fc.oneof(fc.constantFrom('yes', 'no', '1.5', '175', '0.7', '', '3 ; comment'), byteText.map((t) => t.slice(0, 12))))
      .map(([k, b, v]) => `${k}${b}=${v}`)
  const line = fc.oneof(
    { arbitrary: header(known(sections)), weight: 3 },
    { arbitrary: keyLine(known(keys)), weight: 5 },
    { arbitrary: header(fc.string({ maxLength: 8 })), weight: 1 },
    { arbitrary: keyLine(fc.string({ maxLength: 8 })), weight: 1 },
    { arbitrary: fc.string({ maxLength: 20 }).map((c) => `;${c}`), weight: 1 },
    { arbitrary: byteText.map((t) => t.slice(0, 40)), weight: 1 },
    { arbitrary: fc.constant(''), weight: 2 },
  )
  return fc.tuple(fc.array(line, { maxLength: 40 }), fc.constantFrom('\n', '\r\n')).map(([lines, end]) => lines.join(end))
}

const bytesOf = (text: string): Uint8Array => binaryBytes(text)

describe('map files', () => {
  const mapSections = ['Basic', 'Map', 'Waypoints', 'Preview', 'Header']
  const mapKeys = ['Name', 'Size', 'LocalSize', 'Theater', 'MaxPlayers', 'MinPlayers', '0', '1', '2', '3', 'Players']
  test(
    'any bytes read as a map with at least two players and a bounded name, or as no map',
    () => {
      fc.assert(
        fc.property(fc.oneof(fc.uint8Array({ maxLength: 4096 }), iniText(mapSections, mapKeys).map(bytesOf)), (bytes) => {
          const info = parseMapInfo(bytes)
          if (info !== null) {
            expect(info.players).toBeGreaterThanOrEqual(2)
            expect(info.name.length).toBeGreaterThan(0)
            expect(info.name.length).toBeLessThanOrEqual(maxMapNameLength)
          }
          const preview = startPreview(bytes)
          if (preview !== null) expect(JSON.stringify(preview)).not.toMatch(/null|NaN|Infinity/)
        }),
        run,
      )
    },
    timeout,
  )
})

describe('the spawn description', () => {
  test(
    'relay credentials are three trimmed one-line texts, or none',
    () => {
      fc.assert(
        fc.property(iniText(['Relay', 'Settings', 'Other'], ['ServiceUrl', 'Token', 'MatchId', 'Name']), (text) => {
          const credentials = relayCredentials(text)
          if (credentials === null) return
          for (const value of [credentials.service_url, credentials.token, credentials.match_id]) {
            expect(value).not.toBe('')
            expect(value).not.toMatch(/\n/)
            expect(value).toBe(value.trim())
          }
        }),
        run,
      )
    },
    timeout,
  )
})

describe('room labels', () => {
  const field = fc.oneof(fc.string(), fc.integer(), fc.double(), fc.boolean(), fc.constant(null), fc.array(fc.integer(), { maxLength: 3 }))
  const labelObject = fc.record(
    {
      v: fc.oneof(fc.constant(1), field),
      name: field, map: field, map_name: field, game_mode: field, host: field,
      players: field, max: field, phase: field, mode: field, locked: field, build: field,
    },
    { requiredKeys: [] },
  )
  test(
    'a label reads as version 1 with every field of its type, or not at all',
    () => {
      fc.assert(
        fc.property(fc.oneof(labelObject.map((o) => JSON.stringify(o)), fc.json(), fc.string()), fc.double(), (text, size) => {
          const room = parseRoomLabel('id.node', text, size)
          if (room === null) return
          expect(room.v).toBe(1)
          for (const key of ['name', 'map', 'map_name', 'host', 'phase', 'mode', 'build'] as const) expect(typeof room[key]).toBe('string')
          for (const key of ['game_mode', 'players', 'max', 'size'] as const) expect(Number.isFinite(room[key])).toBe(true)
          expect(typeof room.locked).toBe('boolean')
        }),
        run,
      )
    },
    timeout,
  )
})

describe('the engine settings file', () => {
  const sections = [...new Set(gameSettingItems.map((item) => item.section))]
  const keys = gameSettingItems.map((item) => item.key)
  const settingsFile = fc.oneof(fc.uint8Array({ maxLength: 2048 }), iniText(sections, keys).map(bytesOf))
  const value = (item: (typeof gameSettingItems)[number]): fc.Arbitrary<boolean | number> => {
    const kind = item.kind
    switch (kind.type) {
      case 'bool':
        return fc.boolean()
      case 'volume':
        return fc.integer({ min: 0, max: 1_000_000 }).map((n) => n / 1_000_000)
      case 'choice':
        return fc.constantFrom(...kind.values)
      case 'range':
        return fc.integer({ min: kind.min, max: kind.max })
    }
  }
  const changes: fc.Arbitrary<GameSettingValues> = fc.record(
    Object.fromEntries(gameSettingItems.map((item) => [item.id, value(item)])),
    { requiredKeys: [] },
  )

  test(
    'whatever a file holds, saved values read back as saved and the others as before',
    () => {
      fc.assert(
        fc.property(settingsFile, changes, (bytes, changed) => {
          const before = readGameSettings(bytes)
          const after = readGameSettings(writeGameSettings(bytes, changed))
          expect(after).toEqual({ ...before, ...changed })
        }),
        run,
      )
    },
    timeout,
  )

  test(
    'a save without changes gives back the same bytes',
    () => {
      fc.assert(
        fc.property(settingsFile, (bytes) => {
          const text = String.fromCharCode(...bytes)
          // Mixed line ends are written with the file's CR LF throughout.
          fc.pre(!/\r\n/.test(text) || !/(^|[^\r])\n/.test(text))
          expect(writeGameSettings(bytes, {})).toEqual(bytes)
        }),
        run,
      )
    },
    timeout,
  )
})
