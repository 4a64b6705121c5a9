// The rejoin offer when its answer comes late, after another user signed in.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useGameStore } from '../../game/gameStore'
import { useRejoinStore } from '../../play/rejoin/rejoinStore'
import { holdHttpProcedures, timedSession, type TimedSession } from './support/timedSession'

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
