import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createRoom } from '../../../play/room/createRoom'
import { initialRoomType, readLastRoom } from '../../../play/room/lastRoom'
import { OpCode } from '../../../play/room/protocol'
import { useRoomStore } from '../../../play/room/roomStore'
import { useGameStore } from '../../../game/gameStore'
import { deliver, fakeSession, FakeRoomSocket, roomId, roomState, type FakeSession } from '../support/roomFakes'

let session: FakeSession & { current?: unknown; leaveDrainingNode?: unknown }
let socket: FakeRoomSocket
const createCalls: object[] = []
let createAnswers: (string | Error)[] = []

vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))
vi.mock('../../../net/rpc', () => ({
  rpcApi: {
    createRoom: async (_s: unknown, payload: object) => {
      createCalls.push(payload)
      const answer = createAnswers.shift() ?? roomId
      if (answer instanceof Error) throw answer
      return { room_id: answer }
    },
  },
}))

const map = { sha256: 'ab'.repeat(32), name: 'Map', players: 6 }
const fields = { name: 'Night', type: 'custom' as const, gameMode: 1, password: 'pw', map, build: 'b1' }

beforeEach(() => {
  setActivePinia(createPinia())
  socket = new FakeRoomSocket()
  session = Object.assign(fakeSession(socket), { current: async () => ({}), leaveDrainingNode: vi.fn(async () => true) })
  createCalls.length = 0
  createAnswers = []
  localStorage.clear()
  useGameStore().build = 'b1'
})

describe('createRoom', () => {
  it('creates with the map as capacity, joins with the password and remembers type and map', async () => {
    expect(await createRoom(fields)).toBe(roomId)
    expect(createCalls).toEqual([{ name: 'Night', mode: 'custom', game_mode: 1, password: 'pw', map_sha256: map.sha256, capacity: 6, build: 'b1' }])
    expect(socket.joins).toEqual([{ id: roomId, metadata: { build: 'b1', password: 'pw' } }])
    expect(readLastRoom()).toEqual({ mode: 'custom', map: map.sha256 })
  })

  it('moves off a draining node once and tries again', async () => {
    createAnswers = [new Error('node_draining'), roomId]
    expect(await createRoom(fields)).toBe(roomId)
    expect(session.leaveDrainingNode).toHaveBeenCalledTimes(1)
    expect(createCalls).toHaveLength(2)
    createAnswers = [new Error('node_draining')]
    ;(session.leaveDrainingNode as ReturnType<typeof vi.fn>).mockResolvedValueOnce(false)
    await expect(createRoom(fields)).rejects.toThrow('node_draining')
  })

  it('asks for the remembered speed when the first state shows another', async () => {
    localStorage.setItem('qelm.speed.room', '3')
    const original = socket.joinMatch.bind(socket)
    socket.joinMatch = async (id, token, metadata) => {
      deliver(session, id, OpCode.State, roomState({ options: { game_speed: 1, credits: 10000 } as never }))
      return original(id, token, metadata)
    }
    await createRoom(fields)
    await vi.waitFor(() => expect(socket.ops(OpCode.Settings)).toHaveLength(1))
    expect(socket.ops(OpCode.Settings)[0]!.payload).toEqual({ base_revision: 1, options: { game_speed: 3, credits: 10000 } })
    expect(useRoomStore().roomId).toBe(roomId)
  })

  it.each([
    [{ mode: 'custom' }, 'custom'],
    [{ mode: 'ranked' }, 'normal'],
    [{}, 'normal'],
  ])('starts the type from %j as %s', (last, expected) => {
    expect(initialRoomType(last)).toBe(expected)
  })
})
