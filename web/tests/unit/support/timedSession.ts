// A session store and realtime socket with the timing of a real network, for the tests of the
// page's online stores. Nothing answers by itself: every request waits until the test answers or
// fails it, in any order; a request nobody answers fails after the client library's 10 s (drive
// it with vi.useFakeTimers()); the socket can drop and a new one connect (the session's
// "connected" event again); the user can sign out and another sign in, at once or with a socket
// that connects only when the test says (`beginSignIn`, then `connect`).
//
//   let session: TimedSession
//   vi.mock('<path>/net/sessionStore', () => ({ useSessionStore: () => session }))
//   beforeEach(() => { vi.useFakeTimers(); session = timedSession('me') })
//
// Requests over HTTP (`gameClient.rpc`, so every `rpcApi` procedure) wait the same way once
// `holdHttpProcedures(session)` is called.
import { markRaw, shallowReactive } from 'vue'
import { vi } from 'vitest'
import { Session } from '@heroiclabs/nakama-js'
import { gameClient, requestTimeoutMs } from '../../../net/endpoint'
import { codeError } from '../../../net/errors'
import { token } from './tokens'

/** How long the client library waits for the answer to a socket request. */
export const socketSendTimeoutMs = 10000

/** What the client library rejects with, word for word. */
export const libraryTexts = {
  socketTimeout: 'The socket timed out while waiting for a response.',
  socketClosed: 'Socket connection has not been established yet.',
  requestTimeout: 'Request timed out.',
} as const

/** A refusal as the socket delivers it: the answer's `error` object. */
export function socketRefusal(message: string, code = 3): { code: number; message: string } {
  return { code, message }
}

/** A refusal as an HTTP request delivers it: the response itself. */
export function httpRefusal(message: string, status = 400): Response {
  return new Response(JSON.stringify({ code: status === 404 ? 5 : 3, message, details: [] }), { status })
}

export type CallState = 'waiting' | 'answered' | 'failed' | 'timed_out'

/** One request on its way: settled once, by the test or by the time-out. */
export class HeldCall {
  state: CallState = 'waiting'
  readonly promise: Promise<unknown>
  private resolveIt!: (value: unknown) => void
  private rejectIt!: (error: unknown) => void
  private readonly timer: ReturnType<typeof setTimeout>

  constructor(
    /** "joinMatch", "rpc lobby.watch", "http lobby.rooms", ... */
    readonly name: string,
    readonly args: unknown[],
    /** The socket it went out on; null for HTTP. */
    readonly socket: TimedSocket | null,
    /** The user whose session sent it. */
    readonly user: string,
    timeoutMs: number,
    timeoutText: string,
  ) {
    markRaw(this)
    this.promise = new Promise((resolve, reject) => {
      this.resolveIt = resolve
      this.rejectIt = reject
    })
    this.timer = setTimeout(() => {
      if (this.state !== 'waiting') return
      this.state = 'timed_out'
      this.rejectIt(timeoutText)
    }, timeoutMs)
  }

  get waiting(): boolean {
    return this.state === 'waiting'
  }

  /** The payload of a procedure call, parsed. */
  get payload(): Record<string, unknown> {
    const raw = this.name.startsWith('rpc ') ? this.args[1] : this.args[0]
    return (typeof raw === 'string' ? JSON.parse(raw) : raw) as Record<string, unknown>
  }

  /** The service answers; false when the call was settled already (a late answer goes nowhere). */
  answer(value: unknown = {}): boolean {
    return this.settle('answered', () => this.resolveIt(value))
  }

  /** The service refuses, or the network fails the request. */
  fail(error: unknown): boolean {
    return this.settle('failed', () => this.rejectIt(error))
  }

  private settle(state: CallState, action: () => void): boolean {
    if (this.state !== 'waiting') return false
    if (this.socket && !this.socket.open) throw new Error(`${this.name}: its socket is closed, no answer can come over it`)
    clearTimeout(this.timer)
    this.state = state
    action()
    return true
  }
}

export interface SentMatchData {
  matchId: string
  op: number
  payload: Record<string, unknown>
  bytes: Uint8Array
}

type Handler = (message: unknown) => void

/** What a socket needs of its session. */
interface SocketOwner {
  readonly socket: TimedSocket | null
  readonly calls: HeldCall[]
  readonly instantAnswers: Map<string, (call: HeldCall) => unknown>
  emit(event: string, message: unknown): void
}

/** A realtime socket of the fake session: requests wait for the test, match data goes out
 * unanswered, and only the session's current socket reaches the stores with what it receives. */
export class TimedSocket {
  open = true
  readonly calls: HeldCall[] = []
  readonly sent: SentMatchData[] = []

  constructor(
    readonly owner: SocketOwner,
    /** 1 for the first socket of the session, 2 for the next, ... */
    readonly serial: number,
    readonly user: string,
  ) {
    markRaw(this)
  }

  private request(name: string, args: unknown[]): Promise<unknown> {
    if (!this.open) return Promise.reject(libraryTexts.socketClosed)
    const call = new HeldCall(name, args, this, this.user, socketSendTimeoutMs, libraryTexts.socketTimeout)
    this.calls.push(call)
    this.owner.calls.push(call)
    const instant = this.owner.instantAnswers.get(name)
    if (instant) void Promise.resolve().then(() => call.waiting && this.open && call.answer(instant(call)))
    return call.promise
  }

  rpc(id: string, payload: string) {
    return this.request(`rpc ${id}`, [id, payload]) as Promise<{ id: string; payload?: string }>
  }
  joinMatch(id: string, token?: string, metadata?: Record<string, string>) {
    return this.request('joinMatch', [id, token, metadata])
  }
  leaveMatch(id: string) {
    return this.request('leaveMatch', [id]) as Promise<void>
  }
  addMatchmaker(query: string, minCount: number, maxCount: number, strings: Record<string, string>, numbers: Record<string, number>) {
    return this.request('addMatchmaker', [query, minCount, maxCount, strings, numbers]) as Promise<{ ticket: string }>
  }
  removeMatchmaker(ticket: string) {
    return this.request('removeMatchmaker', [ticket]) as Promise<void>
  }
  joinChat(target: string, type: number, persistence: boolean, hidden: boolean) {
    return this.request('joinChat', [target, type, persistence, hidden])
  }
  leaveChat(channelId: string) {
    return this.request('leaveChat', [channelId]) as Promise<void>
  }
  writeChatMessage(channelId: string, content: unknown) {
    return this.request('writeChatMessage', [channelId, content])
  }
  followUsers(ids: string[]) {
    return this.request('followUsers', [ids]) as Promise<{ presences?: unknown[] }>
  }
  unfollowUsers(ids: string[]) {
    return this.request('unfollowUsers', [ids]) as Promise<void>
  }
  updateStatus(status?: string) {
    return this.request('updateStatus', [status]) as Promise<void>
  }

  /** Match data has no answer: it goes out at once, or fails at once on a closed socket. */
  async sendMatchState(matchId: string, op: number, data: Uint8Array): Promise<void> {
    if (!this.open) throw libraryTexts.socketClosed
    if (!(data instanceof Uint8Array) || data.byteOffset !== 0 || data.buffer.byteLength !== data.length) throw new Error('not an exact byte array')
    const text = new TextDecoder().decode(data)
    let payload: Record<string, unknown> = {}
    try {
      payload = JSON.parse(text) as Record<string, unknown>
    } catch {
      // kept as bytes only
    }
    this.sent.push({ matchId, op, payload, bytes: data })
  }

  disconnect(_fireDisconnectEvent = true): void {
    this.open = false
  }

  /** A push from the service (match data, a stream update, ...); only the current socket's reach
   * the stores, as with the session store. */
  push(event: string, message: unknown): void {
    if (this.open && this.owner.socket === this) this.owner.emit(event, message)
  }

  /** A room message on this socket, as the match-data event brings it. */
  matchData(matchId: string, op: number, payload: object): void {
    this.push('matchdata', { match_id: matchId, op_code: op, data: new TextEncoder().encode(JSON.stringify(payload)) })
  }

  /** The match data sent with that op code. */
  ops(op: number): SentMatchData[] {
    return this.sent.filter((s) => s.op === op)
  }

  waiting(name?: string): HeldCall[] {
    return this.calls.filter((c) => c.waiting && (name === undefined || c.name === name))
  }

  /** The oldest waiting request of that name on this socket; fails the test when there is none. */
  next(name: string): HeldCall {
    const call = this.waiting(name)[0]
    if (!call) throw new Error(`no waiting ${name} on socket ${this.serial}`)
    return call
  }
}

const hour = 3600000

function sessionOf(user: string): Session {
  const now = Date.now()
  return Session.restore(token(user, now + hour), token(user, now + 24 * hour))
}

export interface TimedSessionOptions {
  node?: string
  nodes?: { name: string; url: string }[]
}

/** The session store's face towards the page's stores, with controls for the test. */
export function timedSession(user = 'me', options: TimedSessionOptions = {}) {
  const handlers = new Map<string, Set<Handler>>()
  let serial = 0
  /** Requests for the socket of a sign-in that is still connecting. */
  const socketWaiters: { resolve: (socket: TimedSocket) => void; reject: (error: unknown) => void }[] = []

  const state = shallowReactive({
    session: null as Session | null,
    account: null as { user?: { id?: string; username?: string } } | null,
    status: 'offline' as 'offline' | 'connecting' | 'reconnecting' | 'online' | 'replaced',
    socket: null as TimedSocket | null,
    node: options.node ?? 'node-1',
    nodes: options.nodes ?? [
      { name: 'node-1', url: 'http://a' },
      { name: 'node-2', url: 'http://b' },
    ],
    config: {} as Record<string, unknown> | null,
    relays: [] as { id: string }[],
    /** Every socket made, oldest first. */
    sockets: [] as TimedSocket[],
    /** Every request of every socket (and of HTTP, once held), oldest first. */
    calls: [] as HeldCall[],
    /** Requests that the service answers at once, by name: for calls a test does not look at. */
    instantAnswers: markRaw(new Map<string, (call: HeldCall) => unknown>()),

    get userId(): string {
      return state.session?.user_id ?? ''
    },
    get username(): string {
      return state.session?.username ?? ''
    },
    get signedIn(): boolean {
      return state.session !== null
    },

    on(event: string, handler: Handler): () => void {
      if (!handlers.has(event)) handlers.set(event, new Set())
      handlers.get(event)!.add(handler)
      return () => handlers.get(event)!.delete(handler)
    },
    emit(event: string, message: unknown): void {
      for (const handler of [...(handlers.get(event) ?? [])]) handler(message)
    },

    // ---- what the stores call

    current: vi.fn(async (): Promise<Session> => {
      if (!state.session) throw codeError('unauthorized')
      return state.session
    }),
    requireSocket: vi.fn(async (): Promise<TimedSocket> => {
      if (state.socket) return state.socket
      if (state.status === 'replaced') throw codeError('session_replaced')
      // A sign-in whose socket is on its way: answered once it connects, after its "connected".
      if (state.status === 'connecting') return new Promise<TimedSocket>((resolve, reject) => socketWaiters.push({ resolve, reject }))
      // Signed out, or the network is gone until the test reconnects.
      throw codeError('network_error')
    }),
    loadConfig: vi.fn(async () => state.config),
    confirmSwitch: vi.fn(async (_node: string) => true),
    switchNode: vi.fn(async (node: string) => {
      state.node = node
    }),
    relayLatency: vi.fn(async () => new Map<string, number>()),
    signOut: vi.fn(async (_local = false) => {
      state.endSession()
    }),

    // ---- controls for the test

    /** Answers every request of that name at once with what `answer` gives. */
    answerAtOnce(name: string, answer: (call: HeldCall) => unknown = () => ({})): void {
      state.instantAnswers.set(name, answer)
    },
    /** The waiting requests of that name (all when none given), oldest first. */
    waiting(name?: string): HeldCall[] {
      return state.calls.filter((c) => c.waiting && (name === undefined || c.name === name))
    },
    /** The oldest waiting request of that name; fails the test when there is none. */
    next(name: string): HeldCall {
      const call = state.waiting(name)[0]
      if (!call) throw new Error(`no waiting ${name}; sent: ${state.calls.map((c) => `${c.name} (${c.state})`).join(', ') || 'nothing'}`)
      return call
    },
    /** The socket connects: a new one, announced by the "connected" event. */
    connect(): TimedSocket {
      if (!state.session) throw new Error('signed out: nobody to connect')
      const socket = new TimedSocket(state, ++serial, state.userId)
      state.sockets.push(socket)
      state.socket = socket
      state.status = 'online'
      state.emit('connected', socket)
      for (const waiter of socketWaiters.splice(0)) waiter.resolve(socket)
      return socket
    },
    /** The connection drops: the socket closes, its requests still waiting time out in their
     * 10 s, and until `connect` no socket can be had. */
    drop(): void {
      state.socket?.disconnect()
      state.socket = null
      if (state.session) state.status = 'reconnecting'
      for (const waiter of socketWaiters.splice(0)) waiter.reject(codeError('network_error'))
    },
    /** The socket drops and a new one connects. */
    reconnect(): TimedSocket {
      state.drop()
      return state.connect()
    },
    /** The session ends (signed out here, revoked, refused refresh, banned): its sockets close
     * quietly, as the session store closes them. */
    endSession(): void {
      state.socket?.disconnect(false)
      state.socket = null
      state.session = null
      state.account = null
      state.status = 'offline'
      for (const waiter of socketWaiters.splice(0)) waiter.reject(codeError('network_error'))
    },
    /** That user signs in (in place of whoever was signed in); the socket is still connecting
     * until the test calls `connect`, and the page's requests for it wait until then. */
    beginSignIn(who: string): void {
      state.socket?.disconnect(false)
      state.socket = null
      state.session = sessionOf(who)
      state.account = { user: { id: who, username: `name-${who}` } }
      state.status = 'connecting'
    },
    /** That user signs in (in place of whoever was signed in) and the socket connects. */
    signIn(who: string): TimedSocket {
      state.beginSignIn(who)
      return state.connect()
    },
  })
  if (user) state.signIn(user)
  return state
}

export type TimedSession = ReturnType<typeof timedSession>

/** Makes every HTTP procedure (`gameClient.rpc`) wait for the test like the socket's requests,
 * named "http <id>" and failing with the client's "Request timed out." after its time limit. */
export function holdHttpProcedures(session: TimedSession) {
  return vi.spyOn(gameClient, 'rpc').mockImplementation(async (s: Session, id: string, payload: object) => {
    const call = new HeldCall(`http ${id}`, [payload], null, s.user_id ?? '', requestTimeoutMs, libraryTexts.requestTimeout)
    session.calls.push(call)
    const instant = session.instantAnswers.get(call.name)
    if (instant) void Promise.resolve().then(() => call.waiting && call.answer(instant(call)))
    return { id, payload: (await call.promise) as object }
  })
}
