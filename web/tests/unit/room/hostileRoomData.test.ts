// Room messages shaped by whoever runs or joins the room: the store takes what reads, bounded,
// and keeps going on the rest.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useGameStore } from '../../../game/gameStore'
import { OpCode, roomChatLimit } from '../../../play/room/protocol'
import { useRoomStore } from '../../../play/room/roomStore'
import { deliver, fakeSession, FakeRoomSocket, roomId, roomState, type FakeSession } from '../support/roomFakes'

let session: FakeSession
let socket: FakeRoomSocket

vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))

async function joined() {
  const game = useGameStore()
  Object.assign(game, { build: 'b1', resources: { ready: true }, launch: vi.fn(async () => undefined), ensureMap: vi.fn(async () => true) })
  const store = useRoomStore()
  await store.join(roomId)
  deliver(session, roomId, OpCode.State, roomState())
  await vi.advanceTimersByTimeAsync(0)
  return store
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

const line = (n: number) => ({ at: n, user_id: 'u2', name: 'Two', text: `line ${n}` })

describe('hostile room data', () => {
  it('keeps only the newest lines of a State that carries thousands of chat lines', async () => {
    const store = await joined()
    deliver(session, roomId, OpCode.State, roomState({ seq: 2, chat: Array.from({ length: 5000 }, (_, n) => line(n)) }))
    await vi.advanceTimersByTimeAsync(0)
    expect(store.chat).toHaveLength(roomChatLimit)
    expect(store.chat.at(-1)?.text).toBe('line 4999')
  })

  it.each([
    ['no sequence number', { ...roomState({ seq: 3 }), seq: undefined }],
    ['an unknown phase', roomState({ seq: 3, phase: 'exploded' as never })],
    ['a list for a state', [1, 2, 3]],
  ])('ignores a State with %s and keeps the room', async (_, state) => {
    const store = await joined()
    deliver(session, roomId, OpCode.State, state as object)
    await vi.advanceTimersByTimeAsync(0)
    expect(store.room?.seq).toBe(1)
  })

  it('reads odd seats and members without dropping a seat, and bounds long texts', async () => {
    const store = await joined()
    const long = 'ש'.repeat(5000)
    deliver(session, roomId, OpCode.State, {
      ...roomState({ seq: 2 }),
      name: long,
      slots: [null, { kind: 'nonsense', user_id: 5 }, { kind: 'human', user_id: 'u2', name: long, country: 'x' }],
      members: [null, { name: 'no id' }, { user_id: 'u2', name: long, connected: 'yes' }],
      ready: { u2: { revision: 2 }, u3: 'x', ['__proto__']: { revision: 1 } },
    })
    await vi.advanceTimersByTimeAsync(0)
    const room = store.room!
    expect(room.slots.map((slot) => slot.kind)).toEqual(['closed', 'closed', 'human'])
    expect(room.slots[2]).toMatchObject({ country: -1, name: 'ש'.repeat(128) })
    expect(room.members).toEqual([{ user_id: 'u2', name: 'ש'.repeat(128), connected: false, spectator: false }])
    expect(room.name.length).toBeLessThanOrEqual(256)
    expect(Object.keys(room.ready)).toEqual(['u2'])
  })

  it('drops a chat message without text and bounds one with a huge text', async () => {
    const store = await joined()
    deliver(session, roomId, OpCode.ChatMessage, { at: 1, user_id: 'u2', name: 'Two' })
    deliver(session, roomId, OpCode.ChatMessage, { at: 2, user_id: 'u2', name: 'Two', text: 'x'.repeat(100000) })
    expect(store.chat).toHaveLength(1)
    expect(store.chat[0]!.text.length).toBe(2048)
  })
})
