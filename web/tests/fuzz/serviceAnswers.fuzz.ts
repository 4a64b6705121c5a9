// The readers of the service's answers, fed any JSON and records of the right shape with odd
// values, for a fixed time each: room states and lists, presence, friends, notifications,
// statistics and leaderboard records, game records and map records. Each reader must return,
// keep its bounds and hand over only values a page can render.
// QELM_FUZZ_MS sets the time per property (default 2000 ms).
import fc from 'fast-check'
import { describe, expect, test } from 'vitest'
import { readRoomChatLine, readRoomState, readGameEnded, maxChatText, maxRoomMembers, maxRoomSlots } from '../../play/room/roomReaders'
import { roomChatLimit } from '../../play/room/protocol'
import { readListedMatches, readLobbyRooms } from '../../play/lobby/roomListReader'
import { readFriends, readPresenceAnswer } from '../../play/social/socialReaders'
import { maxNoticeText, readContent, readPresenceStatus, textField } from '../../play/social/socialTypes'
import {
  maxBoardRecords,
  maxGamePlayers,
  maxHistoryGames,
  maxSeason,
  readHistory,
  readLeaderboardPage,
  readStandings,
  readStatsSummary,
} from '../../account/stats/recordReaders'
import { maxListedMaps, maxMapRecordName, readMapList, readMapRecord } from '../../game/maps/recordReaders'
import { maxNameLength } from '../../net/shape'

const budgetMs = Number(process.env.QELM_FUZZ_MS ?? 2000)
const run = { interruptAfterTimeLimit: budgetMs, numRuns: Number.MAX_SAFE_INTEGER, markInterruptAsFailure: false }
const timeout = budgetMs + 30000

/** Values a hostile or broken service might put in any field. */
const odd: fc.Arbitrary<unknown> = fc.oneof(
  fc.jsonValue({ maxDepth: 2 }),
  fc.constantFrom(null, true, 0, -1, 2 ** 32, 20_000_000, 1e308, -0, '', '__proto__', 'x'.repeat(300), '名'.repeat(200)),
  fc.string({ maxLength: 40 }),
  fc.integer(),
  fc.double(),
)

/** A record with the given keys, each absent or holding an odd value. */
const shaped = (keys: string[], inner: Record<string, fc.Arbitrary<unknown>> = {}): fc.Arbitrary<Record<string, unknown>> =>
  fc.record(Object.fromEntries(keys.map((key) => [key, inner[key] ?? odd])), { requiredKeys: [] })

/** A list of the item, sometimes far past any page's size. */
const many = (item: fc.Arbitrary<unknown>, maxLength = 40): fc.Arbitrary<unknown> =>
  fc.oneof(fc.array(item, { maxLength }), item.map((one) => Array.from({ length: 700 }, () => one)), odd)

/** Anything at all, or a record shaped like the answer. */
const answer = (shape: fc.Arbitrary<unknown>): fc.Arbitrary<unknown> => fc.oneof(fc.jsonValue(), shape, odd)

/** Holds only what a template shows as it is: texts, finite numbers, booleans, null, and plain
 * lists and objects of them (no undefined, NaN, Infinity, functions or odd prototypes). */
function renderable(value: unknown): void {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return
  if (typeof value === 'number') {
    expect(Number.isFinite(value)).toBe(true)
    return
  }
  expect(typeof value).toBe('object')
  if (Array.isArray(value)) {
    for (const item of value) renderable(item)
    return
  }
  expect(Object.getPrototypeOf(value)).toBe(Object.prototype)
  for (const item of Object.values(value as object)) renderable(item)
}

function property<T>(name: string, input: fc.Arbitrary<T>, check: (value: T) => void): void {
  test(name, () => fc.assert(fc.property(input, check), run), timeout)
}

const player = shaped(['user_id', 'name', 'spectator', 'done', 'result'], { result: fc.oneof(odd, shaped(['outcome'])) })
const gameRecord = shaped(
  ['game_id', 'status', 'started_at', 'finished_at', 'map_name', 'map_sha256', 'mode', 'queue', 'outcome', 'rating_delta', 'has_replay', 'players', 'result', 'spectator', 'done'],
  { players: many(player), game_id: fc.oneof(fc.string({ maxLength: 8 }), odd), status: fc.constantFrom('finished', 'aborted', 'x') },
)
const boardRecord = shaped(['user_id', 'name', 'rank', 'rating', 'games', 'wins', 'losses'], { user_id: fc.string({ maxLength: 8 }), rating: fc.oneof(fc.double(), odd) })
const mapRecord = shaped(
  ['sha256', 'name', 'byte_length', 'status', 'players', 'official', 'public', 'mine', 'width', 'height', 'theater', 'game_modes', 'coop_ais', 'coop_players', 'coop_enemies', 'uploader', 'uploader_id', 'created_at', 'last_played_at', 'plays', 'unique_players'],
  { sha256: fc.oneof(fc.constant('ab'.repeat(32)), odd), players: fc.oneof(fc.integer({ min: -2, max: 40 }), odd), game_modes: many(odd), coop_players: many(odd) },
)
const slot = shaped(['kind', 'user_id', 'name', 'country', 'color', 'team', 'start', 'difficulty'], { kind: fc.constantFrom('human', 'ai', 'open', 'closed', 'x') })
const member = shaped(['user_id', 'name', 'connected', 'spectator'], { user_id: fc.string({ maxLength: 8 }) })
const chatLine = shaped(['at', 'user_id', 'name', 'text', 'system'], { text: fc.oneof(fc.string(), fc.constant('y'.repeat(5000))) })
const roomState = shaped(
  ['seq', 'revision', 'phase', 'game_id', 'host_id', 'name', 'mode', 'game_mode', 'game_modes', 'locked', 'build', 'map', 'options', 'slots', 'members', 'ready', 'map_status', 'chat'],
  {
    seq: fc.oneof(fc.nat(), odd),
    revision: fc.oneof(fc.nat(), odd),
    phase: fc.constantFrom('open', 'connecting', 'playing', 'closed', 'x'),
    map: fc.oneof(mapRecord, odd),
    options: fc.oneof(shaped(['game_speed', 'credits', 'unit_count', 'tech_level', 'coop_difficulty', 'crates', 'bases']), odd),
    slots: many(slot),
    members: many(member),
    ready: fc.oneof(fc.dictionary(fc.string({ maxLength: 6 }), fc.oneof(shaped(['revision']), odd)), odd),
    map_status: fc.oneof(fc.dictionary(fc.string({ maxLength: 6 }), fc.oneof(fc.constantFrom('installed', 'missing'), odd)), odd),
    chat: many(chatLine),
  },
)
const label = shaped(['v', 'name', 'map', 'map_name', 'players', 'max', 'phase', 'locked'], { v: fc.oneof(fc.constant(1), odd) }).map((o) => JSON.stringify(o))

describe('room answers', () => {
  property('a room state reads as a bounded, renderable state or as none', answer(roomState), (value) => {
    const state = readRoomState(value)
    if (state === null) return
    renderable(state)
    expect(state.slots.length).toBeLessThanOrEqual(maxRoomSlots)
    expect(state.members.length).toBeLessThanOrEqual(maxRoomMembers)
    expect(Object.keys(state.ready).length).toBeLessThanOrEqual(maxRoomMembers)
    expect((state.chat ?? []).length).toBeLessThanOrEqual(roomChatLimit)
    for (const line of state.chat ?? []) expect(line.text.length).toBeLessThanOrEqual(maxChatText)
    for (const m of state.members) expect(m.name.length).toBeLessThanOrEqual(maxNameLength)
    expect(Object.getPrototypeOf(state.ready)).toBe(Object.prototype)
  })

  property('a chat line and a game end read bounded or as none', answer(chatLine), (value) => {
    const line = readRoomChatLine(value)
    if (line) {
      renderable(line)
      expect(line.text.length).toBeLessThanOrEqual(maxChatText)
    }
    const ended = readGameEnded(value)
    if (ended) renderable(ended)
  })

  property(
    'room lists keep at most their limit of rooms whose labels read',
    answer(shaped(['rooms', 'matches'], { rooms: many(shaped(['id', 'label', 'size'], { label })), matches: many(shaped(['match_id', 'label', 'size'], { label })) })),
    (value) => {
      for (const rooms of [readLobbyRooms(value, 50), readListedMatches(value, 50)]) {
        expect(rooms.length).toBeLessThanOrEqual(50)
        for (const room of rooms) expect(typeof room.id).toBe('string')
      }
    },
  )
})

describe('social answers', () => {
  property('presence answers give statuses of asked users only', answer(shaped(['players'], { players: many(shaped(['user', 'status'], { user: fc.constantFrom('a', 'b', 'z') })) })), (value) => {
    const statuses = readPresenceAnswer(value, ['a', 'b'])
    for (const [user, status] of statuses) {
      expect(['a', 'b']).toContain(user)
      expect(['online', 'room', 'in_game']).toContain(readPresenceStatus(status).state)
    }
  })

  property('published statuses read as one of three states', fc.oneof(fc.string(), fc.jsonValue().map((v) => JSON.stringify(v))), (text) => {
    const status = readPresenceStatus(text)
    expect(['online', 'room', 'in_game']).toContain(status.state)
    expect(typeof status.room).toBe('string')
  })

  property(
    'friends listings keep at most the limit of friends with an id and a relation',
    answer(shaped(['friends'], { friends: many(shaped(['user', 'state'], { user: fc.oneof(shaped(['id', 'username', 'online']), odd), state: fc.oneof(fc.integer({ min: -1, max: 4 }), odd) })) })),
    (value) => {
      const friends = readFriends(value, 20)
      expect(friends.length).toBeLessThanOrEqual(20)
      for (const friend of friends) {
        renderable(friend)
        expect([0, 1, 2, 3]).toContain(friend.state)
        expect(friend.user!.username!.length).toBeLessThanOrEqual(maxNameLength)
      }
    },
  )

  property('notification contents read as objects with bounded text fields', fc.oneof(odd, shaped(['username', 'text', 'room_id']).map((o) => JSON.stringify(o))), (content) => {
    const fields = readContent(content)
    expect(typeof fields).toBe('object')
    for (const key of ['username', 'text', 'room_id', 'from']) expect(textField(fields, key).length).toBeLessThanOrEqual(maxNoticeText)
  })
})

describe('statistics answers', () => {
  property('history answers keep the game records that parse, bounded', answer(shaped(['games'], { games: many(gameRecord) })), (value) => {
    const { games, listed } = readHistory(value)
    expect(games.length).toBeLessThanOrEqual(Math.min(listed, maxHistoryGames))
    for (const game of games) {
      renderable(game)
      expect(Array.isArray(game.players)).toBe(true)
      expect(game.players.length).toBeLessThanOrEqual(maxGamePlayers)
    }
  })

  property('standings and summaries read as renderable figures', answer(shaped(['standings', 'games', 'wins', 'losses', 'draws', 'seconds', 'maps'], { standings: many(shaped(['queue', 'rating', 'rank', 'wins', 'losses', 'games'])), maps: many(shaped(['map_sha256', 'map_name', 'games', 'wins'])) })), (value) => {
    renderable(readStandings(value))
    const summary = readStatsSummary(value)
    if (summary) renderable(summary)
  })

  property('leaderboard pages keep at most 50 records and a season from 0 to the bound', answer(shaped(['records', 'me', 'season'], { records: many(boardRecord, 80), me: many(boardRecord) })), (value) => {
    const page = readLeaderboardPage(value)
    renderable(page)
    expect(page.records.length).toBeLessThanOrEqual(maxBoardRecords)
    expect(Number.isInteger(page.season) && page.season >= 0 && page.season <= maxSeason).toBe(true)
  })
})

describe('map answers', () => {
  property('map records read with a digest and a player count, names bounded', answer(shaped(['maps', 'total'], { maps: many(mapRecord) })), (value) => {
    const { maps, total } = readMapList(value)
    expect(maps.length).toBeLessThanOrEqual(maxListedMaps)
    expect(Number.isInteger(total)).toBe(true)
    for (const map of maps) {
      renderable(map)
      expect(map.sha256).toMatch(/^[0-9a-f]{64}$/)
      expect(map.name.length).toBeLessThanOrEqual(maxMapRecordName)
    }
    const one = readMapRecord(value)
    if (one) renderable(one)
  })
})
