// The matchmaking store when the session ends by itself and another user signs in.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useGameStore } from '../../../game/gameStore'
import { useMatchmakingStore } from '../../../play/match/matchmakingStore'
import { timedSession, type TimedSession } from '../support/timedSession'
import { fakeRoom, rankedMatchId, type FakeRoom } from './matchFakes'

let session: TimedSession
let room: FakeRoom
vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))
vi.mock('../../../play/room/roomStore', () => ({ useRoomStore: () => room }))

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)
const adds = () => session.calls.filter((c) => c.name === 'addMatchmaker')

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  session = timedSession('me')
  room = fakeRoom([])
  useGameStore().build = 'b1'
})

afterEach(() => {
  vi.useRealTimers()
})

describe('a search and the session that ends', () => {
  it('ends with a session that ends by itself: the next user searches nothing of the old one', async () => {
    const store = useMatchmakingStore()
    const search = store.search('2v2', 1712)
    await pass(0)
    session.next('addMatchmaker').answer({ ticket: 't1' })
    await search
    session.socket!.push('matchmakermatched', { ticket: 't1', match_id: rankedMatchId })
    expect(store.matched).not.toBeNull()
    session.endSession()
    await pass(0)
    expect([store.ticket, store.matched]).toEqual(['', null])
    session.signIn('u2')
    await pass(0)
    expect(adds()).toHaveLength(1)
  })

})
