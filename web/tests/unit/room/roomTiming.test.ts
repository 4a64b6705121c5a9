// The room store against a network with real timing: late join answers, dropped sockets and
// reconnects while a join or a request is under way.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useGameStore } from '../../../game/gameStore'
import { OpCode } from '../../../play/room/protocol'
import { useRoomStore } from '../../../play/room/roomStore'
import { roomId, roomState } from '../support/roomFakes'
import { socketRefusal, timedSession, type TimedSession } from '../support/timedSession'

let session: TimedSession
vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)
const otherRoom = '7a2d3b55-1111-4222-8333-944455557777.node-1'

function setup() {
  const game = useGameStore()
  game.build = 'b1'
  game.resources = { ready: true }
  Object.assign(game, { launch: vi.fn(async () => undefined), ensureMap: vi.fn(async () => true), uploadReplay: vi.fn(async () => undefined) })
  return useRoomStore()
}

/** The store in the room, its first state received. */
async function joined() {
  const store = setup()
  const join = store.join(roomId)
  await pass(0)
  session.next('joinMatch').answer()
  await join
  session.socket!.matchData(roomId, OpCode.State, roomState())
  await pass(0)
  return store
}

/** Answers every re-join still waiting with that refusal, for a while. */
async function refuseRejoins(message: string, rounds: number) {
  for (let i = 0; i < rounds; i++) {
    for (const call of session.waiting('joinMatch')) call.fail(socketRefusal(message))
    await pass(2000)
  }
}

const statuses = () => session.sockets.flatMap((s) => s.ops(OpCode.MapStatus)).map((s) => s.payload.status)

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  sessionStorage.clear()
  session = timedSession('me')
})

afterEach(() => {
  vi.useRealTimers()
})

describe('re-joins after reconnects', () => {
  it('lets the newest re-join stand: an older loop stops and closes nothing', async () => {
    const store = await joined()
    session.reconnect()
    await pass(0)
    session.next('joinMatch').fail(new TypeError('Failed to fetch'))
    await pass(0)
    session.reconnect()
    await pass(0)
    session.next('joinMatch').answer()
    await refuseRejoins('already_joined', 5)
    expect(session.calls.filter((c) => c.name === 'joinMatch')).toHaveLength(3)
    expect([store.closed, store.roomId]).toEqual(['', roomId])
  })

  it('takes already_joined answered to a re-join as joined', async () => {
    const store = await joined()
    const socket = session.reconnect()
    await pass(0)
    session.next('joinMatch').fail(socketRefusal('already_joined'))
    await pass(10000)
    expect(session.waiting('joinMatch')).toHaveLength(0)
    expect([store.closed, store.roomId, store.remembered()?.id]).toEqual(['', roomId, roomId])
    expect(socket.ops(OpCode.MapStatus).map((s) => s.payload.status)).toEqual(['downloading', 'installed'])
  })

  it('keeps the room when the first join fails late, after a reconnect re-joined it', async () => {
    const store = setup()
    const first = store.join(roomId)
    await pass(0)
    const socket = session.reconnect()
    await pass(0)
    socket.next('joinMatch').answer()
    await pass(10000)
    await expect(first).resolves.toBeUndefined()
    expect(store.roomId).toBe(roomId)
    socket.matchData(roomId, OpCode.State, roomState({ name: 'Seen' }))
    expect(store.room?.name).toBe('Seen')
  })

  it('gives the first join the failure of the re-join that overtook it', async () => {
    const store = setup()
    const first = store.join(roomId).catch((e: Error) => e.message)
    await pass(0)
    const socket = session.reconnect()
    await pass(0)
    socket.next('joinMatch').fail(socketRefusal('room_full'))
    await pass(10000)
    expect(await first).toBe('room_full')
    expect(store.closed).toBe('server_shutdown')
  })

  it('reports the map status again after a re-join, whose answer came on the new socket', async () => {
    await joined()
    expect(statuses()).toEqual(['downloading', 'installed'])
    const socket = session.reconnect()
    await pass(0)
    session.next('joinMatch').answer()
    await pass(0)
    expect(socket.ops(OpCode.MapStatus).map((s) => s.payload.status)).toEqual(['downloading', 'installed'])
  })
})

describe('states the page cannot show', () => {
  it.each([
    ['seq as text', { seq: '10' }],
    ['no seq', { seq: undefined }],
    ['a fractional seq', { seq: 2.5 }],
    ['no seats', { slots: undefined }],
    ['no members', { members: null }],
    ['no readiness', { ready: undefined }],
    ['no map status', { map_status: [] }],
  ])('drops a state with %s and keeps the room', async (_what, fields) => {
    const store = await joined()
    session.socket!.matchData(roomId, OpCode.State, { ...roomState({ seq: 9, name: 'Bad' }), ...fields })
    expect(store.room?.name).toBe('Room')
    session.socket!.matchData(roomId, OpCode.State, roomState({ seq: 10, name: 'Good' }))
    expect(store.room?.name).toBe('Good')
  })
})

describe('requests of a room that is gone', () => {
  it.each([
    ['leaving', async (store: ReturnType<typeof useRoomStore>) => store.leave()],
    ['being kicked', async () => session.socket!.matchData(roomId, OpCode.Kicked, {})],
    ['the room closing', async () => session.socket!.matchData(roomId, OpCode.RoomClosed, { reason: 'host_left' })],
  ])('end quietly on %s: no Sync, and another room settles none of them', async (_what, lose) => {
    session.answerAtOnce('leaveMatch')
    const store = await joined()
    const request = store.setReady(true).catch((e: Error) => e.message)
    await pass(0)
    await lose(store)
    expect(await request).toBe('room_gone')
    const join = store.join(otherRoom)
    await pass(0)
    session.next('joinMatch').answer()
    await join
    const second = store.kick('u2').catch((e: Error) => e.message)
    await pass(0)
    session.socket!.matchData(otherRoom, OpCode.Error, { op: OpCode.Ready, code: 'stale_revision' })
    expect(store.lastError).toBe('stale_revision')
    await pass(6000)
    expect(await second).toBe('request_timeout')
    expect(session.socket!.ops(OpCode.Sync).map((s) => s.matchId)).toEqual([otherRoom])
  })
})

describe('a join under way when the room is left', () => {
  const ways: [string, (store: ReturnType<typeof useRoomStore>) => Promise<unknown>][] = [
    ['leaving', (store) => store.leave()],
    [
      'signing out',
      async (store) => {
        await store.leave()
        store.reset()
        await session.signOut()
      },
    ],
    ['the session ending by itself', async () => session.endSession()],
  ]

  it.each(ways)('ends a first join on %s, so the lobby can join again', async (_what, lose) => {
    session.answerAtOnce('leaveMatch')
    const store = setup()
    const join = store.join(roomId, 'pw').catch(() => undefined)
    await pass(0)
    expect(store.joining).toBe(true)
    await lose(store)
    expect(store.joining).toBe(false)
    await pass(10000)
    await join
    expect([store.joining, store.roomId]).toEqual([false, ''])
  })

  it.each(ways)('ends a re-join after a reconnect on %s', async (_what, lose) => {
    session.answerAtOnce('leaveMatch')
    const store = await joined()
    session.reconnect()
    await pass(0)
    expect([store.joining, session.waiting('joinMatch')]).toEqual([true, [expect.anything()]])
    await lose(store)
    expect(store.joining).toBe(false)
    await pass(10000)
    expect([store.joining, store.roomId]).toEqual([false, ''])
  })
})

describe('the room and the signed-in user', () => {
  it('re-joins nothing for the next user once the session ended by itself: the room and its password are gone', async () => {
    const store = setup()
    const join = store.join(roomId, 'secret')
    await pass(0)
    session.next('joinMatch').answer()
    await join
    session.socket!.matchData(roomId, OpCode.State, roomState())
    session.endSession()
    session.signIn('u2')
    await pass(10000)
    expect(session.calls.filter((c) => c.name === 'joinMatch').map((c) => c.user)).toEqual(['me'])
    expect([store.roomId, store.room, store.remembered(), store.enteredPassword()]).toEqual(['', null, null, ''])
  })

  it('keeps the remembered room when the page\'s first user signs in, as after a reload into it', async () => {
    session = timedSession('')
    sessionStorage.setItem('qelm.room', JSON.stringify({ id: roomId }))
    const store = setup()
    session.signIn('me')
    await pass(0)
    expect(store.remembered()).toEqual({ id: roomId })
  })
})

describe('a locked room whose first join overlaps a reconnect', () => {
  it('re-joins with the password typed for the join, also on a later try, and stays in the room', async () => {
    const store = setup()
    const first = store.join(roomId, 'secret').catch((e: Error) => e.message)
    await pass(0)
    const socket = session.reconnect()
    await pass(0)
    const metadata = (call: { args: unknown[] }) => call.args[2] as Record<string, string>
    const rejoin = socket.next('joinMatch')
    expect(metadata(rejoin).password).toBe('secret')
    rejoin.fail(new TypeError('Failed to fetch'))
    await pass(2000)
    const again = socket.next('joinMatch')
    expect(metadata(again).password).toBe('secret')
    again.answer()
    await pass(10000)
    expect(await first).toBeUndefined()
    expect([store.closed, store.roomId, store.enteredPassword()]).toEqual(['', roomId, 'secret'])
  })
})
