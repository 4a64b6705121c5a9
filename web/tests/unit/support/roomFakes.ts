// A session and socket in place of the real ones for the room store: what the store sends is
// kept as decoded messages; the test delivers match data and answers joins.
import { reactive } from 'vue'
import { vi } from 'vitest'
import type { RoomState } from '../../../play/room/protocol'

export interface Sent {
  matchId: string
  op: number
  payload: Record<string, unknown>
  bytes: Uint8Array
}

export class FakeRoomSocket {
  readonly sent: Sent[] = []
  readonly joins: { id: string; metadata: Record<string, string> }[] = []
  readonly leaves: string[] = []
  /** What the next joins answer: nothing for success, else an error to throw. */
  joinAnswers: unknown[] = []

  async sendMatchState(matchId: string, op: number, data: Uint8Array): Promise<void> {
    if (!(data instanceof Uint8Array) || data.byteOffset !== 0 || data.buffer.byteLength !== data.length) throw new Error('not an exact byte array')
    this.sent.push({ matchId, op, bytes: data, payload: JSON.parse(new TextDecoder().decode(data)) as Record<string, unknown> })
  }

  async joinMatch(id: string, _token: string | undefined, metadata: Record<string, string>): Promise<object> {
    this.joins.push({ id, metadata })
    const answer = this.joinAnswers.shift()
    if (answer !== undefined) throw answer
    return { match_id: id }
  }

  async leaveMatch(id: string): Promise<void> {
    this.leaves.push(id)
  }

  ops(op: number): Sent[] {
    return this.sent.filter((s) => s.op === op)
  }
}

type Handler = (message: unknown) => void

export function fakeSession(socket: FakeRoomSocket) {
  const handlers = new Map<string, Set<Handler>>()
  const session = reactive({
    userId: 'me',
    node: 'node-1',
    nodes: [{ name: 'node-1', url: 'http://a' }, { name: 'node-2', url: 'http://b' }],
    config: { linked: false } as { linked?: boolean } | null,
    relays: [] as { id: string }[],
    socket: socket as FakeRoomSocket | null,
    /** What requireSocket fails with, when set. */
    socketFailure: '' as string,
    requireSocket: vi.fn(async () => {
      if (session.socketFailure) throw new Error(session.socketFailure)
      return socket
    }),
    on(event: string, handler: Handler) {
      if (!handlers.has(event)) handlers.set(event, new Set())
      handlers.get(event)!.add(handler)
      return () => handlers.get(event)!.delete(handler)
    },
    confirmSwitch: vi.fn(async (_node: string) => true),
    switchNode: vi.fn(async (node: string) => {
      session.node = node
    }),
    relayLatency: vi.fn(async () => new Map<string, number>()),
    emit(event: string, message: unknown) {
      for (const handler of handlers.get(event) ?? []) handler(message)
    },
  })
  return session
}

export type FakeSession = ReturnType<typeof fakeSession>

/** Delivers one room message to the store, as the socket's match-data event does. */
export function deliver(session: FakeSession, matchId: string, op: number, payload: object): void {
  session.emit('matchdata', { match_id: matchId, op_code: op, data: new TextEncoder().encode(JSON.stringify(payload)) })
}

export const roomId = '6f1c2a44-1111-4222-8333-944455556666.node-1'

export function roomState(fields: Partial<RoomState> = {}): RoomState {
  return {
    seq: 1,
    revision: 1,
    phase: 'open',
    game_id: '',
    host_id: 'me',
    name: 'Room',
    mode: 'normal',
    game_mode: 1,
    game_modes: [1, 2],
    locked: false,
    build: 'b1',
    map: { sha256: 'ab'.repeat(32), name: 'Map', byte_length: 10, players: 4, official: true, width: 50, height: 50, theater: 'temperate', game_modes: [], coop_ais: 0, coop_players: [], coop_enemies: 0 },
    options: {} as RoomState['options'],
    slots: [
      { kind: 'human', user_id: 'me', name: 'Me', country: -1, color: -1, team: -1, start: -2 },
      { kind: 'human', user_id: 'u2', name: 'Two', country: -1, color: -1, team: -1, start: -2 },
    ],
    members: [
      { user_id: 'me', name: 'Me', connected: true, spectator: false },
      { user_id: 'u2', name: 'Two', connected: true, spectator: false },
    ],
    ready: {},
    map_status: {},
    ...fields,
  }
}
