import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { useGameStore } from '../../../game/gameStore'
import { OpCode } from '../../../play/room/protocol'
import { useRoomStore } from '../../../play/room/roomStore'
import { useAttentionStore } from '../../../shared/attentionStore'
import { deliver, fakeSession, FakeRoomSocket, roomId, roomState, type FakeSession } from '../support/roomFakes'

let session: FakeSession
let socket: FakeRoomSocket

vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)

function setup() {
  const game = useGameStore()
  game.build = 'b1'
  game.resources = { ready: true }
  const launch = vi.fn(async () => undefined)
  const ensureMap = vi.fn(async () => true)
  const gameOver = vi.fn(async () => undefined)
  Object.assign(game, { launch, ensureMap, gameOver })
  const store = useRoomStore()
  return { store, game, launch, ensureMap, gameOver }
}

async function joined(state = roomState()) {
  const parts = setup()
  await parts.store.join(roomId)
  deliver(session, roomId, OpCode.State, state)
  await pass(0)
  return parts
}

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  socket = new FakeRoomSocket()
  session = fakeSession(socket)
  sessionStorage.clear()
})

afterEach(() => {
  vi.useRealTimers()
})

describe('room states', () => {
  it('drops a lower seq, and an equal seq replaces the room without acknowledging', async () => {
    const { store } = await joined(roomState({ seq: 5, chat: [{ at: 1, user_id: 'u2', name: 'Two', text: 'first' }] }))
    const request = store.settings({ name: 'New' })
    let settled = false
    request.then(() => (settled = true), () => (settled = true))
    deliver(session, roomId, OpCode.State, roomState({ seq: 4, name: 'Old', chat: [] }))
    await pass(0)
    expect(store.room?.name).toBe('Room')
    expect(store.chat.map((l) => l.text)).toEqual(['first'])
    deliver(session, roomId, OpCode.State, roomState({ seq: 5, name: 'Same seq' }))
    await pass(0)
    expect(store.room?.name).toBe('Same seq')
    expect(settled).toBe(false)
    deliver(session, roomId, OpCode.State, roomState({ seq: 6, name: 'New' }))
    await expect(request).resolves.toBeUndefined()
  })

  it('ignores data of another match', async () => {
    const { store } = await joined()
    deliver(session, 'other.node-1', OpCode.State, roomState({ seq: 9, name: 'Elsewhere' }))
    expect(store.room?.name).toBe('Room')
  })
})

describe('room requests', () => {
  it('rejects only the older of two pending requests of one op on an Error', async () => {
    const { store } = await joined()
    const older = store.setSlot(0, { color: 2 })
    const newer = store.setSlot(0, { color: 3 })
    const olderResult = older.catch((e: Error) => e.message)
    let newerSettled = false
    newer.then(() => (newerSettled = true), () => (newerSettled = true))
    deliver(session, roomId, OpCode.Error, { op: '2', code: 'color_taken' })
    expect(await olderResult).toBe('color_taken')
    await pass(0)
    expect(newerSettled).toBe(false)
    deliver(session, roomId, OpCode.State, roomState({ seq: 2 }))
    await expect(newer).resolves.toBeUndefined()
  })

  it('keeps an Error that answers no request in lastError, request_failed without a code', async () => {
    const { store } = await joined()
    deliver(session, roomId, OpCode.Error, { op: 4, code: 'stale_revision' })
    expect(store.lastError).toBe('stale_revision')
    deliver(session, roomId, OpCode.Error, { op: 4 })
    expect(store.lastError).toBe('request_failed')
  })

  it('times out after 6000 ms with request_timeout, then asks for a Sync', async () => {
    const { store } = await joined()
    const result = store.kick('u2').catch((e: Error) => e.message)
    await pass(5999)
    expect(socket.ops(OpCode.Sync)).toHaveLength(0)
    await pass(1)
    expect(await result).toBe('request_timeout')
    expect(socket.ops(OpCode.Sync)).toHaveLength(1)
  })

  it('applies each op its own acknowledgement test', async () => {
    const { store } = await joined()
    const kick = store.kick('u2')
    let kicked = false
    void kick.then(() => (kicked = true))
    deliver(session, roomId, OpCode.State, roomState({ seq: 2 }))
    await pass(0)
    expect(kicked).toBe(false)
    deliver(session, roomId, OpCode.State, roomState({ seq: 3, members: [{ user_id: 'me', name: 'Me', connected: true, spectator: false }] }))
    await pass(0)
    expect(kicked).toBe(true)
    const ready = store.setReady(true)
    await pass(0)
    expect(socket.ops(OpCode.Ready).at(-1)!.payload).toEqual({ ready: true, revision: 1, build: 'b1', map_sha256: 'ab'.repeat(32) })
    deliver(session, roomId, OpCode.State, roomState({ seq: 4, ready: { me: { revision: 1 } } }))
    await expect(ready).resolves.toBeUndefined()
    expect(store.ready).toBe(true)
  })

  it('fails at once when no socket can be had', async () => {
    const { store } = await joined()
    session.socketFailure = 'session_replaced'
    await expect(store.transferHost('u2')).rejects.toThrow('session_replaced')
    session.socketFailure = 'Socket closed.'
    await expect(store.transferHost('u2')).rejects.toThrow('network_error')
  })
})

describe('starting the room game', () => {
  it('resolves every Start on GameStarted, even while the state is still open, and launches', async () => {
    const { store, launch } = await joined()
    const alert = vi.spyOn(useAttentionStore(), 'alert')
    const first = store.start()
    const second = store.start()
    await pass(0)
    expect(socket.ops(OpCode.Start)[0]!.payload).toEqual({ build: 'b1', map_sha256: 'ab'.repeat(32) })
    deliver(session, roomId, OpCode.GameStarted, { game_id: 'g1' })
    await expect(Promise.all([first, second])).resolves.toEqual([undefined, undefined])
    expect(launch).toHaveBeenCalledWith('g1')
    expect(alert).toHaveBeenCalledWith('Your game is starting', 'Room', true)
  })

  it('starts a game seen in a connecting state once, however many states follow', async () => {
    const { launch } = await joined()
    for (const seq of [2, 3, 4]) deliver(session, roomId, OpCode.State, roomState({ seq, phase: 'connecting', game_id: 'g7' }))
    expect(launch).toHaveBeenCalledTimes(1)
    deliver(session, roomId, OpCode.State, roomState({ seq: 5, phase: 'connecting', game_id: 'g8' }))
    expect(launch).toHaveBeenLastCalledWith('g8')
  })

  it('rejects a Start with start_rejected and keeps the reasons', async () => {
    const { store } = await joined()
    const start = store.start().catch((e: Error) => e.message)
    deliver(session, roomId, OpCode.StartRejected, { reasons: ['map_mismatch', 'players_not_ready'] })
    expect(await start).toBe('start_rejected')
    expect(store.rejected).toEqual(['map_mismatch', 'players_not_ready'])
  })

  it('refuses to start without engine readiness, with its reason', async () => {
    const { store, game } = await joined()
    game.resources = { ready: false }
    await expect(store.start()).rejects.toThrow('no_resources')
    game.resources = { ready: false, reason: 'loading' }
    await expect(store.start()).rejects.toThrow('loading')
    expect(socket.ops(OpCode.Start)).toHaveLength(0)
  })

  it('uploads the replay of a finished game only', async () => {
    const { store, gameOver } = await joined()
    deliver(session, roomId, OpCode.GameEnded, { game_id: 'g1', status: 'aborted', code: 'start_timeout', message: '' })
    expect(gameOver).not.toHaveBeenCalled()
    deliver(session, roomId, OpCode.GameEnded, { game_id: 'g2', status: 'finished', code: '', message: '' })
    expect(gameOver).toHaveBeenCalledWith('g2')
    expect(store.ended?.game_id).toBe('g2')
  })
})

describe('room chat', () => {
  it('keeps the newest 200 lines when the 201st arrives', async () => {
    const { store } = await joined()
    for (let i = 1; i <= 201; i++) deliver(session, roomId, OpCode.ChatMessage, { at: i, user_id: 'u2', name: 'Two', text: `line ${i}` })
    expect(store.chat).toHaveLength(200)
    expect(store.chat[0]!.text).toBe('line 2')
    expect(store.chat.at(-1)!.text).toBe('line 201')
  })

  it('sends a Chinese line as its exact UTF-8 bytes and reads it back', async () => {
    const { store } = await joined()
    const text = '集合！进攻右路 🚀'
    await store.sendChat(text)
    const sent = socket.ops(OpCode.Chat)[0]!
    expect([...sent.bytes]).toEqual([...new TextEncoder().encode(JSON.stringify({ text }))])
    deliver(session, roomId, OpCode.ChatMessage, { at: 1, user_id: 'u2', name: '二号', text: sent.payload.text as string })
    expect(store.chat.at(-1)).toMatchObject({ name: '二号', text })
  })
})

describe('joining and leaving', () => {
  it('joins with the build and password, and remembers the room', async () => {
    const { store } = setup()
    await store.join(roomId, 'pw')
    expect(socket.joins).toEqual([{ id: roomId, metadata: { build: 'b1', password: 'pw' } }])
    expect(store.roomId).toBe(roomId)
    expect(store.remembered()).toEqual({ id: roomId })
    expect(store.enteredPassword()).toBe('pw')
  })

  it('accepts a State that arrives before the join answers', async () => {
    const { store } = setup()
    const original = socket.joinMatch.bind(socket)
    socket.joinMatch = async (id, token, metadata) => {
      deliver(session, id, OpCode.State, roomState())
      return original(id, token, metadata)
    }
    await store.join(roomId)
    expect(store.room?.name).toBe('Room')
  })

  it('empties the room id after a refused first join with the code of the refusal', async () => {
    const { store } = setup()
    socket.joinAnswers = [{ code: 5, message: 'room_password' }]
    await expect(store.join(roomId)).rejects.toThrow('room_password')
    expect(store.roomId).toBe('')
    socket.joinAnswers = [{ code: 4, message: 'Match not found' }]
    await expect(store.join(roomId)).rejects.toThrow('room_unavailable')
  })

  it('switches to the room node after asking, unless the service is linked', async () => {
    const { store } = setup()
    const elsewhere = roomId.replace('node-1', 'node-2')
    session.confirmSwitch.mockResolvedValueOnce(false)
    await expect(store.join(elsewhere)).rejects.toThrow('node_switch_declined')
    expect(session.switchNode).not.toHaveBeenCalled()
    session.config = { linked: true }
    session.confirmSwitch.mockClear()
    await store.join(elsewhere)
    expect(session.confirmSwitch).not.toHaveBeenCalled()
    expect(session.switchNode).toHaveBeenCalledWith('node-2')
    expect(socket.joins.at(-1)!.id).toBe(elsewhere)
  })

  it('leaves with Leave and the match leave, and closes as left', async () => {
    const { store } = await joined()
    await store.leave()
    expect(socket.ops(OpCode.Leave)).toHaveLength(1)
    expect(socket.leaves).toEqual([roomId])
    expect(store.closed).toBe('left')
    expect(store.roomId).toBe('')
    expect(store.room).toBeNull()
    expect(store.remembered()).toBeNull()
  })

  it.each([
    [OpCode.Kicked, {}, 'kicked'],
    [OpCode.RoomClosed, { reason: 'host_left' }, 'host_left'],
    [OpCode.RoomClosed, {}, 'empty'],
  ])('closes on op %i %j as %s, keeping the room until reset', async (op, payload, reason) => {
    const { store } = await joined()
    deliver(session, roomId, op, payload)
    expect(store.closed).toBe(reason)
    expect(store.roomId).toBe('')
    expect(store.room).not.toBeNull()
    store.reset()
    expect(store.room).toBeNull()
    expect(store.closed).toBe('')
  })
})

describe('re-join after a reconnect', () => {
  it('closes as server_shutdown without a join when the session moved to another node', async () => {
    const { store } = await joined()
    session.node = 'node-2'
    session.emit('connected', socket)
    await pass(0)
    expect(store.closed).toBe('server_shutdown')
    expect(socket.joins).toHaveLength(1)
  })

  it('closes at once on a refusal that is not worth another try', async () => {
    const { store } = await joined()
    socket.joinAnswers = [{ code: 5, message: 'room_password' }]
    session.emit('connected', socket)
    await pass(0)
    expect(store.closed).toBe('server_shutdown')
    expect(socket.joins).toHaveLength(2)
  })

  it('tries four times, 2000 ms apart, on network errors, keeping the room shown meanwhile', async () => {
    const { store } = await joined()
    socket.joinAnswers = [1, 2, 3, 4].map(() => new TypeError('Failed to fetch'))
    session.emit('connected', socket)
    await pass(0)
    expect(socket.joins).toHaveLength(2)
    expect(store.room?.name).toBe('Room')
    await pass(1999)
    expect(socket.joins).toHaveLength(2)
    await pass(1)
    expect(socket.joins).toHaveLength(3)
    await pass(4000)
    expect(socket.joins).toHaveLength(5)
    expect(store.closed).toBe('server_shutdown')
    await pass(10000)
    expect(socket.joins).toHaveLength(5)
  })

  it('re-joins with the entered password and stays open on success', async () => {
    const { store } = setup()
    await store.join(roomId, 'secret')
    session.emit('connected', socket)
    await pass(0)
    expect(socket.joins.at(-1)!.metadata.password).toBe('secret')
    expect(store.closed).toBe('')
    expect(store.roomId).toBe(roomId)
  })
})

describe('map report', () => {
  it('reports an installed map as downloading, then installed', async () => {
    const { store } = await joined()
    await pass(0)
    expect(socket.ops(OpCode.MapStatus).map((s) => s.payload.status)).toEqual(['downloading', 'installed'])
    expect(store.mapInstalled).toBe(true)
    expect(store.mapChecking).toBe(false)
  })

  it('reports a map that fails its check as invalid: blocked, and a Start carries no digest', async () => {
    const parts = setup()
    parts.ensureMap.mockResolvedValue(false)
    await parts.store.join(roomId)
    deliver(session, roomId, OpCode.State, roomState())
    await pass(0)
    expect(socket.ops(OpCode.MapStatus).map((s) => s.payload.status)).toEqual(['downloading', 'invalid'])
    expect(parts.store.mapInstalled).toBe(false)
    expect(parts.store.blockers).toContain('map_mismatch')
    void parts.store.start().catch(() => undefined)
    await pass(0)
    expect(socket.ops(OpCode.Start)[0]!.payload.map_sha256).toBe('')
  })

  it('lets only the run for the current map set the flags', async () => {
    const parts = setup()
    let finishFirst!: (ok: boolean) => void
    parts.ensureMap.mockImplementationOnce(() => new Promise<boolean>((resolve) => (finishFirst = resolve)))
    await parts.store.join(roomId)
    deliver(session, roomId, OpCode.State, roomState())
    await pass(0)
    const other = roomState({ seq: 2 })
    other.map = { ...other.map, sha256: 'cd'.repeat(32) }
    deliver(session, roomId, OpCode.State, other)
    await pass(0)
    expect(parts.store.mapInstalled).toBe(true)
    finishFirst(false)
    await pass(0)
    await nextTick()
    expect(parts.store.mapInstalled).toBe(true)
    expect(socket.ops(OpCode.MapStatus).filter((s) => s.payload.sha256 === 'ab'.repeat(32)).map((s) => s.payload.status)).toEqual(['downloading'])
  })

  it('ends the check when the room goes while its map is still being fetched', async () => {
    const parts = setup()
    parts.ensureMap.mockImplementationOnce(() => new Promise<boolean>(() => undefined))
    await parts.store.join(roomId)
    deliver(session, roomId, OpCode.State, roomState())
    await pass(0)
    expect(parts.store.mapChecking).toBe(true)
    await parts.store.leave()
    await pass(0)
    expect([parts.store.mapChecking, parts.store.mapInstalled]).toEqual([false, false])
  })
})
