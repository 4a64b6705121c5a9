import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { Session } from '@heroiclabs/nakama-js'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { engineGoneKey, useGameStore } from '../../game/gameStore'
import { useRejoinStore } from '../../play/rejoin/rejoinStore'
import { currentPlatform, forgetPlatform } from '../../game/run/platform'
import type { SpawnResult } from '../../game/run/gameService'
import { campaignProgressKey, type Campaign } from '../../game/solo/campaigns'
import { installEngineBridge, until, type EngineBridge } from './support/engineBridge'

const service = vi.hoisted(() => ({
  spawn: vi.fn<(id: string) => Promise<unknown>>(),
  cancel: vi.fn<(id: string) => Promise<void>>(async () => undefined),
  activeGameId: vi.fn<() => Promise<string>>(async () => ''),
  uploadReplay: vi.fn<(id: string, data: string) => Promise<void>>(async () => undefined),
}))
vi.mock('../../game/run/gameService', () => ({ gameService: service }))

const relay = { service_url: 'http://127.0.0.1:7350/relay', token: 'tok-1', match_id: 'm-1' }
const relayIni = '[Settings]\nScenario=x.map\n[Relay]\nServiceUrl=http://127.0.0.1:7350/relay\nToken=tok-1\nMatchId=m-1\n'
const plainIni = '[Settings]\nScenario=x.map\n'
const digest = 'ab'.repeat(32)

let bridge: EngineBridge
let fetches: { url: string; body: unknown; auth: string }[]

beforeEach(() => {
  vi.clearAllMocks()
  localStorage.clear()
  forgetPlatform()
  setActivePinia(createPinia())
  bridge = installEngineBridge()
  fetches = []
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    fetches.push({ url, body: init.body ? JSON.parse(init.body as string) : null, auth: (init.headers as Record<string, string>).Authorization! })
    return new Response('{}')
  })
  service.activeGameId.mockImplementation(async () => '')
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  delete window.__QELM__
  vi.useRealTimers()
})

/** Starts a flow, waits for the engine's start and ends it with the code (after a stop when asked). */
async function play(flow: Promise<void>, code: number, stop = false, start = 'qelm_spawn'): Promise<void> {
  await until(() => bridge.commands(start).length > 0 && useGameStore().phase === 'running', 'the engine running')
  if (stop) useGameStore().stop()
  bridge.emit('qelm://exit', code)
  await flow
  await until(() => true)
}

type Source = 'offline' | 'ini' | 'none'
type Active = 'listed' | 'null' | 'failing'

const spawnResult = (source: Source): SpawnResult => ({
  spawn_ini: source === 'ini' ? relayIni : plainIni,
  scenario: 'x.map',
  map: { sha256: digest },
  ...(source === 'offline' ? { offline: relay } : {}),
})

interface Expected {
  phase: string
  finish: object | null
  mark: boolean
  cancel: boolean
}

/** What a run ends with, by the rules of relay games. */
function expected(source: Source, code: number, stop: boolean, active: Active): Expected {
  const relayed = source !== 'none'
  const stillActive = active !== 'null'
  const failure = !stop && ![0, 13].includes(code)
  if (failure) {
    if (relayed && stillActive) return { phase: 'finished', finish: null, mark: true, cancel: false }
    return { phase: 'error', finish: relayed ? { match_id: 'm-1' } : null, mark: false, cancel: !relayed }
  }
  const result = stop ? 'quit' : code === 13 ? 'disconnected' : 'quit'
  if (!relayed) return { phase: 'finished', finish: null, mark: false, cancel: false }
  if (result === 'quit' && stillActive) return { phase: 'finished', finish: null, mark: true, cancel: false }
  return { phase: 'finished', finish: { match_id: 'm-1', result }, mark: false, cancel: false }
}

const cases: [Source, number, boolean, Active][] = []
for (const source of ['offline', 'ini', 'none'] as Source[])
  for (const [code, stop] of [[-1, false], [0, false], [1, true], [1, false], [13, false], [139, false]] as [number, boolean][])
    for (const active of ['listed', 'null', 'failing'] as Active[]) cases.push([source, code, stop, active])

describe('the end of an online run', () => {
  it.each(cases)('relay %s, exit %i, stopped %s, game.active %s', async (source, code, stop, active) => {
    service.spawn.mockResolvedValue(spawnResult(source))
    service.activeGameId.mockImplementation(async () => {
      if (active === 'failing') throw new Error('request_failed')
      return active === 'listed' ? 'g1' : ''
    })
    const game = useGameStore()
    await play(game.launch('g1'), code, stop)
    const want = expected(source, code, stop, active)
    const finishes = fetches.filter((f) => f.url.endsWith('/v1/commands'))
    expect({
      phase: game.phase,
      finish: finishes[0]?.body ? (finishes[0].body as { payload: object }).payload : null,
      mark: localStorage.getItem(engineGoneKey) === 'g1',
      cancel: service.cancel.mock.calls.length > 0,
    }).toEqual(want)
    expect(finishes.length).toBeLessThanOrEqual(1)
    if (finishes[0]) {
      expect(finishes[0].auth).toBe('Bearer tok-1')
      expect(finishes[0].url).toBe('http://127.0.0.1:7350/relay/v1/commands')
      expect(finishes[0].body).toMatchObject({ operation: 'finish', request_id: expect.stringMatching(/^[0-9a-f-]{36}$/) })
    }
    if (want.phase === 'error') expect(game.error).toBe('engine_failed')
    expect(bridge.commands('qelm_spawn')[0]).toEqual({
      spawnIni: spawnResult(source).spawn_ini,
      scenario: 'x.map',
      mapSha256: digest,
      gameId: source === 'offline' ? '' : 'g1',
    })
    expect(game.offline).toBe(source === 'offline')
  })
})

describe('launch failures', () => {
  it.each([
    ['no engine', { qelm_status: () => ({ executable: false, retail: true, detail: null }) }, 'no_executable'],
    ['no retail folder', { qelm_status: () => ({ executable: true, retail: false, detail: null }) }, 'no_resources'],
    ['a native error text', { qelm_spawn: () => { throw 'map not installed' } }, 'launch_failed'],
  ])('%s ends in error %s and tells the service', async (_name, answers, code) => {
    bridge = installEngineBridge(answers)
    service.spawn.mockResolvedValue(spawnResult('none'))
    const game = useGameStore()
    await game.launch('g1')
    expect([game.phase, game.error]).toEqual(['error', code])
    expect(service.cancel).toHaveBeenCalledWith('g1')
  })

  it('a game cancelled after its engine failed is not offered to go back to while the service still names it', async () => {
    service.spawn.mockResolvedValue(spawnResult('none'))
    const session = useSessionStore()
    session.session = { user_id: 'me' } as Session
    vi.spyOn(session, 'current').mockResolvedValue({ user_id: 'me' } as Session)
    vi.spyOn(rpcApi, 'activeGame').mockResolvedValue({ game: { game_id: 'g1', map_name: 'Duel' } })
    const game = useGameStore()
    await play(game.launch('g1'), -1)
    const rejoin = useRejoinStore()
    await rejoin.check()
    expect([game.phase, service.cancel.mock.calls, rejoin.active, rejoin.prompting]).toEqual(['error', [['g1']], null, false])
  })

  it('a game folder chosen after the first readiness answer counts for the next launch', async () => {
    let retail = false
    bridge = installEngineBridge({ qelm_status: () => ({ executable: true, retail, detail: retail ? '/games/ra2' : null }) })
    const game = useGameStore()
    await game.init()
    retail = true
    await game.launchMenu()
    expect([game.phase, game.error]).toEqual(['error', 'no_resources'])
    game.reset()
    // What the first-run screen and the readiness panel do after a choice.
    await currentPlatform().init()
    game.refreshResources()
    const flow = game.launchMenu()
    await play(flow, 0, false, 'qelm_play')
    expect(game.phase).toBe('finished')
  })

  it('a relay game whose engine never started is an error, even while the service lists the game', async () => {
    bridge = installEngineBridge({ qelm_spawn: () => { throw 'map not installed' } })
    service.spawn.mockResolvedValue(spawnResult('offline'))
    service.activeGameId.mockResolvedValue('g1')
    const game = useGameStore()
    await game.launch('g1')
    expect([game.phase, game.error, localStorage.getItem(engineGoneKey)]).toEqual(['error', 'launch_failed', null])
    await until(() => fetches.length > 0)
    expect(fetches.map((f) => (f.body as { payload: object }).payload)).toEqual([{ match_id: 'm-1' }])
  })

  it('retries a spawn that fails for the network, then gives the service code', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] })
    service.spawn.mockRejectedValueOnce(new TypeError('Failed to fetch')).mockRejectedValueOnce(new Error('room_unavailable'))
    const game = useGameStore()
    const flow = game.launch('g1')
    await vi.advanceTimersByTimeAsync(1000)
    await flow
    expect([service.spawn.mock.calls.length, game.phase, game.error]).toEqual([2, 'error', 'room_unavailable'])
  })

  it('ignores a second launch while one runs', async () => {
    service.spawn.mockResolvedValue(spawnResult('none'))
    const game = useGameStore()
    const first = game.launch('g1')
    await until(() => game.phase === 'running')
    await game.launchMenu()
    expect([bridge.commands('qelm_play').length, game.gameId]).toEqual([0, 'g1'])
    bridge.emit('qelm://exit', 0)
    await first
  })
})

describe('a rejoined run', () => {
  it('takes relay credentials from the [Relay] section only and clears an earlier engine-gone mark', async () => {
    localStorage.setItem(engineGoneKey, 'g1')
    const game = useGameStore()
    const flow = game.launchSpawn('g1', { ...spawnResult('none'), offline: relay })
    await until(() => game.phase === 'running')
    expect(localStorage.getItem(engineGoneKey)).toBeNull()
    expect(bridge.commands('qelm_spawn')[0]!.gameId).toBe('g1')
    bridge.emit('qelm://exit', 10)
    await flow
    await until(() => true)
    expect(fetches).toEqual([])
  })

  it('a run that ended with the engine-gone mark uploads nothing; the rejoined run uploads its replay', async () => {
    service.spawn.mockResolvedValue(spawnResult('ini'))
    service.activeGameId.mockResolvedValue('g1')
    bridge = installEngineBridge({ qelm_read_replay: () => [31, 139, 1, 2] })
    const game = useGameStore()
    await play(game.launch('g1'), 139)
    expect(localStorage.getItem(engineGoneKey)).toBe('g1')
    await game.uploadReplay('g1')
    expect(bridge.commands('qelm_read_replay')).toEqual([])
    game.reset()
    const rejoined = game.launchSpawn('g1', spawnResult('ini'))
    await until(() => game.phase === 'running')
    await game.uploadReplay('g1')
    expect(bridge.commands('qelm_read_replay')).toEqual([])
    service.activeGameId.mockResolvedValue('')
    bridge.emit('qelm://exit', 10)
    await rejoined
    await until(() => service.uploadReplay.mock.calls.length > 0, 'the upload')
    expect(service.uploadReplay.mock.calls).toEqual([['g1', 'H4sBAg']])
  })
})

describe('a game whose engine left it', () => {
  async function leftUnderWay(): Promise<ReturnType<typeof useGameStore>> {
    service.spawn.mockResolvedValue(spawnResult('ini'))
    service.activeGameId.mockResolvedValue('g1')
    bridge = installEngineBridge({ qelm_read_replay: () => [31, 139, 1, 2] })
    const game = useGameStore()
    await play(game.launch('g1'), 139)
    expect(localStorage.getItem(engineGoneKey)).toBe('g1')
    return game
  }

  it.each([
    ['ends (the room reports it finished)', (game: ReturnType<typeof useGameStore>) => game.gameOver('g1')],
    ['is no longer the active game the service names', async (game: ReturnType<typeof useGameStore>) => game.activeGameIs('')],
  ])('%s: the mark goes and the kept replay is uploaded', async (_name, end) => {
    const game = await leftUnderWay()
    await end(game)
    await until(() => service.uploadReplay.mock.calls.length > 0, 'the upload')
    expect([localStorage.getItem(engineGoneKey), service.uploadReplay.mock.calls]).toEqual([null, [['g1', 'H4sBAg']]])
  })

  it('keeps its mark while the service still names it as the active game', async () => {
    const game = await leftUnderWay()
    game.activeGameIs('g1')
    await until(() => true)
    expect([localStorage.getItem(engineGoneKey), bridge.commands('qelm_read_replay')]).toEqual(['g1', []])
  })
})

describe('relay keep-alive', () => {
  it('asks the relay every 150 s while a relay game runs, and stops at its end', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
    service.spawn.mockResolvedValue(spawnResult('offline'))
    const game = useGameStore()
    const flow = game.launch('g1')
    await until(() => game.phase === 'running')
    vi.advanceTimersByTime(149_999)
    expect(fetches).toEqual([])
    vi.advanceTimersByTime(1)
    vi.advanceTimersByTime(150_000)
    expect(fetches.map((f) => [f.url, f.auth])).toEqual([
      ['http://127.0.0.1:7350/relay/v1/events?after=9007199254740991', 'Bearer tok-1'],
      ['http://127.0.0.1:7350/relay/v1/events?after=9007199254740991', 'Bearer tok-1'],
    ])
    bridge.emit('qelm://exit', 10)
    await flow
    vi.advanceTimersByTime(600_000)
    expect(fetches.filter((f) => f.url.includes('/v1/events'))).toHaveLength(2)
  })
})

describe('other flows', () => {
  const campaign: Campaign = {
    id: 'allied',
    name: 'Allied',
    description: '',
    debug_only: false,
    missions: [{ scenario: 'all01.map', name: 'One' }, { scenario: 'all02.map', name: 'Two' }],
  }

  it.each([
    [10, 'won', ['all01.map']],
    [11, 'lost', undefined],
    [0, 'quit', undefined],
  ])('a campaign run ending with %i reports %s and records %j', async (code, result, recorded) => {
    const game = useGameStore()
    await play(game.launchCampaign({ campaign, mission: 0, difficulty: 2, speed: 3 }), code)
    expect(game.campaignReport).toEqual({ result, exit_code: code })
    expect(JSON.parse(localStorage.getItem(campaignProgressKey) ?? '{}').allied).toEqual(recorded)
    expect(bridge.commands('qelm_spawn')[0]).toEqual({
      spawnIni: '[Settings]\nIsSinglePlayer=Yes\nScenario=all01.map\nCampaignID=-1\nGameSpeed=3\nDifficultyModeHuman=2\nDifficultyModeComputer=0\n',
      scenario: 'all01.map',
      mapSha256: '',
      gameId: '',
    })
    expect(bridge.commands('qelm_read_replay')).toEqual([])
  })

  it.each([
    [0, 'finished', ''],
    [1, 'error', 'replay_failed'],
  ])('a replay ending with %i is %s %s', async (code, phase, error) => {
    bridge = installEngineBridge({ qelm_has_map: () => true })
    const game = useGameStore()
    await play(game.launchReplay(digest, new Uint8Array([31, 139])), code, false, 'qelm_play_replay')
    expect([game.phase, game.error]).toEqual([phase, error])
    expect(bridge.commands('qelm_play_replay')).toEqual([{ mapSha256: digest, data: new Uint8Array([31, 139]) }])
  })

  it('a replay whose map is missing fails with map_missing', async () => {
    bridge = installEngineBridge({ qelm_has_map: () => false })
    const game = useGameStore()
    // Signed in, and the service knows the map but gives no bytes of it.
    vi.spyOn(useSessionStore(), 'current').mockResolvedValue({} as Session)
    vi.spyOn(rpcApi, 'mapGet').mockResolvedValue({ sha256: digest, byte_length: 4 })
    vi.spyOn(rpcApi, 'mapTicket').mockRejectedValue(new TypeError('Failed to fetch'))
    vi.spyOn(rpcApi, 'mapDownload').mockResolvedValue({ data: '', complete: true })
    await game.launchReplay(digest, new Uint8Array([31, 139]))
    expect([game.phase, game.error]).toEqual(['error', 'map_missing'])
    expect(bridge.commands('qelm_play_replay')).toEqual([])
  })

  it('the menus: a stop is no error whatever the code', async () => {
    const game = useGameStore()
    await play(game.launchMenu(), 1, true, 'qelm_play')
    expect([game.phase, game.menu, game.error]).toEqual(['finished', true, ''])
  })

  it('reset leaves a run starting or under way alone', async () => {
    service.spawn.mockResolvedValue(spawnResult('none'))
    const game = useGameStore()
    const flow = game.launch('g1')
    game.reset()
    expect(game.phase).toBe('spawning')
    await until(() => game.phase === 'running')
    game.reset()
    expect(game.phase).toBe('running')
    bridge.emit('qelm://exit', 0)
    await flow
    expect(game.status).toBe('spawn:finished')
    game.reset()
    expect([game.phase, game.gameId]).toEqual(['idle', ''])
  })
})
