import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises } from '@vue/test-utils'
import { useGameStore } from '../../../game/gameStore'
import { i18n } from '../../../shared/locales'
import { useToastStore } from '../../../shared/toastStore'
import { defaultRating, useMatchmakingStore } from '../../../play/match/matchmakingStore'
import { fakeMatchSession, FakeMatchSocket, fakeRoom, rankedMatchId, type FakeMatchSession, type FakeRoom } from './matchFakes'

let session: FakeMatchSession
let socket: FakeMatchSocket
let room: FakeRoom
let log: string[]

vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))
vi.mock('../../../play/room/roomStore', () => ({ useRoomStore: () => room }))

const toasts = () => useToastStore().toasts.map((toast) => toast.text)

function setup() {
  useGameStore().build = 'abc123.hd'
  return useMatchmakingStore()
}

async function searching(queue = '1v1', rating = 1612) {
  const store = setup()
  await store.search(queue, rating)
  return store
}

beforeEach(() => {
  setActivePinia(createPinia())
  i18n.global.locale.value = 'en'
  log = []
  socket = new FakeMatchSocket(log)
  session = fakeMatchSession(socket, log)
  room = fakeRoom(log)
})

afterEach(() => {
  vi.useRealTimers()
})

describe('search', () => {
  it('adds one ticket for the queue, the build and the rating, and starts the clock', async () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 })
    const store = await searching('2v2', 1612)
    expect(socket.added).toEqual([{ query: '*', minCount: 2, maxCount: 2, strings: { queue: '2v2', build: 'abc123.hd' }, numbers: { rating: 1612 } }])
    expect(store.ticket).toBe('ticket-1')
    expect(store.queue).toBe('2v2')
    expect(store.since).toBe(1_700_000_000_000)
    expect(defaultRating).toBe(1500)
  })

  it('removes the ticket of an earlier search when searching again', async () => {
    const store = await searching('1v1')
    await store.search('2v2', 1500)
    expect(socket.removed).toEqual(['ticket-1'])
    expect([store.ticket, store.queue]).toEqual(['ticket-2', '2v2'])
  })

  it.each([
    ['the service refuses the ticket', () => (socket.failNext = { code: 7, message: 'wrong_node' }), 'wrong_node'],
    ['the queue is closed', () => (socket.failNext = { code: 7, message: 'queue_unavailable' }), 'queue_unavailable'],
    ['no socket can be had', () => (session.socketFailure = 'session_replaced'), 'session_replaced'],
    ['the ranked node cannot be reached', () => {
      session.config = { ranked_node: 'node-2' }
      session.switchNode.mockRejectedValueOnce(new Error('network_error'))
    }, 'network_error'],
  ])('fails with the code when %s, and stays idle', async (_, arrange, code) => {
    const store = setup()
    arrange()
    await expect(store.search('1v1', 1500)).rejects.toThrow(code)
    expect(store.ticket).toBe('')
    expect(store.since).toBe(0)
  })
})

describe('the ranked node', () => {
  it('leaves the joined room and switches node before queueing', async () => {
    session.config = { ranked_node: 'node-2' }
    room.roomId = 'r1.node-1'
    await searching()
    expect(log).toEqual(['leave', 'switch node-2', 'add'])
    expect(session.node).toBe('node-2')
  })

  it.each([
    ['is the current node', { ranked_node: 'node-1' }],
    ['is not a known node', { ranked_node: 'node-9' }],
    ['is not named', {}],
  ])('stays where it is when the ranked node %s', async (_, config) => {
    session.config = config
    room.roomId = 'r1.node-1'
    await searching()
    expect(log).toEqual(['add'])
    expect(room.roomId).toBe('r1.node-1')
  })
})

describe('cancel', () => {
  it('removes the ticket and forgets a found match', async () => {
    const store = await searching()
    await store.cancel()
    expect(socket.removed).toEqual(['ticket-1'])
    expect(store.ticket).toBe('')
    expect(store.matched).toBeNull()
  })

  it('removes a ticket whose answer comes after the cancel, and stays idle', async () => {
    const store = setup()
    socket.holdAnswers = true
    const search = store.search('1v1', 1500)
    await flushPromises()
    await store.cancel()
    const late = socket.answer()
    await search
    expect(socket.removed).toEqual([late])
    expect(store.ticket).toBe('')
    expect(store.since).toBe(0)
  })

  it('keeps quiet about a search that fails after its cancel', async () => {
    const store = setup()
    socket.holdAnswers = true
    const search = store.search('1v1', 1500)
    await flushPromises()
    await store.cancel()
    socket.fail({ code: 7, message: 'queue_unavailable' })
    await expect(search).resolves.toBeUndefined()
    expect(store.ticket).toBe('')
  })

  it.each(['spawning', 'running'] as const)('ends the search when a game is %s', async (phase) => {
    const store = await searching()
    useGameStore().phase = phase
    await flushPromises()
    expect(socket.removed).toEqual(['ticket-1'])
    expect(store.ticket).toBe('')
  })
})

describe('matched events', () => {
  it('ignores an event for another ticket, and any while not searching', async () => {
    const store = setup()
    session.emit('matchmakermatched', { ticket: 'ticket-1', match_id: rankedMatchId })
    expect(store.matched).toBeNull()
    await store.search('1v1', 1500)
    session.emit('matchmakermatched', { ticket: 'older', match_id: rankedMatchId })
    expect(store.matched).toBeNull()
    expect(store.ticket).toBe('ticket-1')
  })

  it('holds the match of its own ticket until accepted, then joins its room', async () => {
    const store = await searching()
    session.emit('matchmakermatched', { ticket: 'ticket-1', match_id: rankedMatchId, users: [] })
    expect(store.ticket).toBe('')
    expect(store.matched?.match_id).toBe(rankedMatchId)
    await store.accept()
    expect(store.matched).toBeNull()
    expect(room.join).toHaveBeenCalledWith(rankedMatchId)
  })

  it('declines by forgetting the match, sending nothing', async () => {
    const store = await searching()
    session.emit('matchmakermatched', { ticket: 'ticket-1', match_id: rankedMatchId })
    store.decline()
    expect(store.matched).toBeNull()
    expect(room.join).not.toHaveBeenCalled()
    expect(socket.removed).toEqual([])
  })

  it('tells that ranked play is unavailable when the match has no room', async () => {
    const store = await searching()
    session.emit('matchmakermatched', { ticket: 'ticket-1', match_id: '', token: 'tk' })
    expect(store.ticket).toBe('')
    expect(store.matched).toBeNull()
    expect(toasts()).toEqual(['Ranked matchmaking is not available yet'])
  })
})

describe('reconnection', () => {
  it('searches again with a new ticket on every connection, keeping the start', async () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 })
    const store = await searching('2v2', 1712)
    vi.setSystemTime(1_700_000_090_000)
    session.emit('connected', socket)
    await flushPromises()
    expect(store.ticket).toBe('ticket-2')
    expect(socket.added[1]).toEqual(socket.added[0])
    expect(store.since).toBe(1_700_000_000_000)
    session.emit('connected', socket)
    await flushPromises()
    expect(store.ticket).toBe('ticket-3')
  })

  it('stays idle without a word when searching again fails, and does not search while idle', async () => {
    const store = await searching()
    socket.failNext = { code: 7, message: 'queue_unavailable' }
    session.emit('connected', socket)
    await flushPromises()
    expect(store.ticket).toBe('')
    expect(toasts()).toEqual([])
    session.emit('connected', socket)
    await flushPromises()
    expect(socket.added).toHaveLength(2)
  })
})
