// A session, socket and room in place of the real ones for the matchmaking store: the socket
// keeps the tickets it added and removed, and each add can be held back until the test answers.
import { reactive } from 'vue'
import { vi } from 'vitest'

export interface TicketRequest {
  query: string
  minCount: number
  maxCount: number
  strings: Record<string, string>
  numbers: Record<string, number>
}

export class FakeMatchSocket {
  readonly added: TicketRequest[] = []
  readonly removed: string[] = []
  /** When set, adds wait until `answer` is called. */
  holdAnswers = false
  /** The failure the next add answers with, when set. */
  failNext: unknown = null
  private waiting: { resolve: (t: { ticket: string }) => void; reject: (e: unknown) => void }[] = []
  private made = 0

  constructor(private readonly log: string[] = []) {}

  addMatchmaker(query: string, minCount: number, maxCount: number, strings: Record<string, string>, numbers: Record<string, number>): Promise<{ ticket: string }> {
    this.log.push('add')
    this.added.push({ query, minCount, maxCount, strings, numbers })
    if (this.failNext !== null) {
      const failure = this.failNext
      this.failNext = null
      return Promise.reject(failure)
    }
    if (this.holdAnswers) return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }))
    return Promise.resolve({ ticket: `ticket-${++this.made}` })
  }

  /** Fails the oldest held add. */
  fail(error: unknown): void {
    this.waiting.shift()!.reject(error)
  }

  /** Answers the oldest held add with a new ticket. */
  answer(): string {
    const ticket = `ticket-${++this.made}`
    this.waiting.shift()!.resolve({ ticket })
    return ticket
  }

  async removeMatchmaker(ticket: string): Promise<void> {
    this.log.push(`remove ${ticket}`)
    this.removed.push(ticket)
  }
}

type Handler = (message: unknown) => void

export function fakeMatchSession(socket: FakeMatchSocket, log: string[]) {
  const handlers = new Map<string, Set<Handler>>()
  const session = reactive({
    node: 'node-1',
    nodes: [{ name: 'node-1', url: 'http://a' }, { name: 'node-2', url: 'http://b' }],
    config: { ranked_node: 'node-1' } as { ranked_node?: string } | null,
    socket: socket as FakeMatchSocket | null,
    socketFailure: '',
    loadConfig: vi.fn(async () => session.config),
    requireSocket: vi.fn(async () => {
      if (session.socketFailure) throw new Error(session.socketFailure)
      return socket
    }),
    switchNode: vi.fn(async (node: string) => {
      log.push(`switch ${node}`)
      session.node = node
    }),
    on(event: string, handler: Handler) {
      if (!handlers.has(event)) handlers.set(event, new Set())
      handlers.get(event)!.add(handler)
      return () => handlers.get(event)!.delete(handler)
    },
    emit(event: string, message: unknown) {
      for (const handler of handlers.get(event) ?? []) handler(message)
    },
  })
  return session
}

export type FakeMatchSession = ReturnType<typeof fakeMatchSession>

export function fakeRoom(log: string[]) {
  const room = reactive({
    roomId: '',
    leave: vi.fn(async () => {
      log.push('leave')
      room.roomId = ''
    }),
    join: vi.fn(async (id: string) => {
      log.push(`join ${id}`)
      room.roomId = id
    }),
  })
  return room
}

export type FakeRoom = ReturnType<typeof fakeRoom>

export const rankedMatchId = '0b0c3e1e-2222-4333-8444-955566667777.node-1'
