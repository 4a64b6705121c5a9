// The rejoin offer when its answer comes late, after another user signed in.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useLastGameStore } from '../../account/replays/lastGameStore'
import { useGameStore } from '../../game/gameStore'
import { useRejoinStore } from '../../play/rejoin/rejoinStore'
import { useConfirmStore } from '../../shared/confirmStore'
import { holdHttpProcedures, httpRefusal, timedSession, type TimedSession, type HeldCall } from './support/timedSession'

let session: TimedSession
vi.mock('../../net/sessionStore', () => ({ useSessionStore: () => session }))

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)
const oldGame = { game: { game_id: 'g-old', map_name: 'Snow Pass' } }

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  session = timedSession('me')
  holdHttpProcedures(session)
})

afterEach(() => {
  vi.useRealTimers()
})

describe('the rejoin check and a changed user', () => {
  it('drops the previous user\'s answer, and asks again for the new user', async () => {
    const rejoin = useRejoinStore()
    const first = rejoin.check()
    await pass(0)
    const late = session.next('http game.active')
    session.signIn('u2')
    const second = rejoin.check()
    await pass(0)
    late.answer(oldGame)
    await first
    expect([rejoin.active, rejoin.prompting]).toEqual([null, false])
    const mine = session.next('http game.active')
    expect(mine.user).toBe('u2')
    mine.answer({ game: null })
    await second
    expect(rejoin.active).toBeNull()
  })

  it('forgets the offer of a user who signed out', async () => {
    const rejoin = useRejoinStore()
    const check = rejoin.check()
    await pass(0)
    session.next('http game.active').answer(oldGame)
    await check
    expect(rejoin.prompting).toBe(true)
    session.endSession()
    session.signIn('u2')
    await pass(0)
    expect([rejoin.active, rejoin.prompting]).toEqual([null, false])
  })

  it('drops an answer that lands while a game starts here: a game is never offered to itself', async () => {
    const rejoin = useRejoinStore()
    const check = rejoin.check()
    await pass(0)
    useGameStore().phase = 'spawning'
    session.next('http game.active').answer(oldGame)
    await check
    expect([rejoin.active, rejoin.prompting]).toEqual([null, false])
  })
})

describe('a return or a give-up answered after another user signed in', () => {
  const spawnResult = { spawn_ini: '[Settings]\nGameID=g-old\n', scenario: 'spawnmap.map', map: { sha256: 'cd'.repeat(32) } }

  /** The previous user's game offered, and the engine's side of a return stubbed. */
  async function offered() {
    const game = useGameStore()
    vi.spyOn(game, 'identify').mockResolvedValue('b1')
    const ensureMap = vi.spyOn(game, 'ensureMap').mockResolvedValue(true)
    const launchSpawn = vi.spyOn(game, 'launchSpawn').mockResolvedValue()
    const gameOver = vi.spyOn(game, 'gameOver').mockResolvedValue()
    const rejoin = useRejoinStore()
    const check = rejoin.check()
    await pass(0)
    session.next('http game.active').answer(oldGame)
    await check
    return { rejoin, ensureMap, launchSpawn, gameOver }
  }

  it.each([
    ['a return that succeeds', 'back', 'http game.rejoin', (call: HeldCall) => call.answer(spawnResult)],
    ['a return that fails', 'back', 'http game.rejoin', (call: HeldCall) => call.fail(httpRefusal('engine_running'))],
    ['a give-up that succeeds', 'giveUp', 'http game.abandon', (call: HeldCall) => call.answer({})],
    ['a give-up that fails', 'giveUp', 'http game.abandon', (call: HeldCall) => call.fail(httpRefusal('request_failed', 500))],
  ] as const)('%s starts, ends and shows nothing of the previous user\'s game', async (_what, action, name, settle) => {
    const { rejoin, ensureMap, launchSpawn, gameOver } = await offered()
    vi.spyOn(useConfirmStore(), 'ask').mockResolvedValue(true)
    const going = rejoin[action]()
    await pass(0)
    const call = session.next(name)
    expect(call.user).toBe('me')
    session.signIn('u2')
    settle(call)
    await going
    await pass(0)
    expect([ensureMap, launchSpawn, gameOver].map((spy) => spy.mock.calls.length)).toEqual([0, 0, 0])
    expect(useLastGameStore().id).toBe('')
    expect([rejoin.active, rejoin.prompting, rejoin.error, rejoin.busy]).toEqual([null, false, '', false])
  })

  it('still returns the user who asked', async () => {
    const { rejoin, launchSpawn } = await offered()
    const going = rejoin.back()
    await pass(0)
    session.next('http game.rejoin').answer(spawnResult)
    await going
    expect(launchSpawn).toHaveBeenCalledWith('g-old', spawnResult)
  })
})
