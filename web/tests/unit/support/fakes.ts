// Fakes for the session store: realtime sockets, the broadcast channel between windows and the
// game service's HTTP answers.
import { vi } from 'vitest'
import type { Session } from '@heroiclabs/nakama-js'
import { serverEndpoint } from '../../../net/endpoint'
import { token } from './tokens'

type Handler = (message: never) => void

/** A socket in place of the library's: the test opens, fails and closes it. */
export class FakeSocket {
  ondisconnect: (event: unknown) => void = () => undefined
  onerror: Handler = () => undefined
  onnotification: (n: { code: number; content?: unknown }) => void = () => undefined
  onmatchdata: Handler = () => undefined
  onchannelmessage: Handler = () => undefined
  onmatchmakermatched: Handler = () => undefined
  onstatuspresence: Handler = () => undefined
  onstreamdata: Handler = () => undefined
  readonly host = serverEndpoint.host
  connects = 0
  appearOnline: boolean | null = null
  quietlyClosed = false
  private pending: { resolve: () => void; reject: (e: unknown) => void } | null = null

  constructor(
    readonly label: string,
    private readonly behaviour: 'manual' | 'open' | 'fail',
  ) {}

  connect(session: Session, appearOnline: boolean): Promise<Session> {
    this.connects++
    this.appearOnline = appearOnline
    if (this.behaviour === 'open') return Promise.resolve(session)
    if (this.behaviour === 'fail') {
      // As the library does: the connect rejects, and the close event still follows.
      setTimeout(() => this.ondisconnect({ code: 1006, reason: '' }), 0)
      return Promise.reject(new Event('error'))
    }
    return new Promise<Session>((resolve, reject) => {
      this.pending = { resolve: () => resolve(session), reject }
    })
  }

  open(): void {
    this.pending?.resolve()
    this.pending = null
  }

  /** The library gives up waiting for the handshake; the handshake itself goes on. */
  timeOut(): void {
    this.pending?.reject('The socket timed out when trying to connect.')
    this.pending = null
  }

  disconnect(fireDisconnectEvent: boolean): void {
    if (fireDisconnectEvent) this.ondisconnect({})
    else this.quietlyClosed = true
  }

  /** The server closes the socket. */
  serverClose(reason = ''): void {
    this.ondisconnect({ code: 1000, reason })
  }

  notify(code: number): void {
    this.onnotification({ code, content: {} })
  }
}

/** Which window makes the next sockets, and how they behave. */
export const socketPlan = {
  label: 'A',
  behaviour: 'manual' as 'manual' | 'open' | 'fail',
  made: [] as FakeSocket[],
  reset(): void {
    this.label = 'A'
    this.behaviour = 'manual'
    this.made = []
  },
  make(): FakeSocket {
    const socket = new FakeSocket(this.label, this.behaviour)
    this.made.push(socket)
    return socket
  },
  last(label: string): FakeSocket {
    const found = this.made.filter((s) => s.label === label).at(-1)
    if (!found) throw new Error(`no socket of window ${label}`)
    return found
  },
}

/** BroadcastChannel between the fake windows of one test: delivered later, never to itself. */
export class FakeBroadcastChannel {
  static open = new Set<FakeBroadcastChannel>()
  onmessage: ((event: { data: unknown }) => void) | null = null

  constructor(readonly name: string) {
    FakeBroadcastChannel.open.add(this)
  }

  postMessage(data: unknown): void {
    for (const other of FakeBroadcastChannel.open) {
      if (other === this || other.name !== this.name) continue
      const copy = structuredClone(data)
      void Promise.resolve().then(() => other.onmessage?.({ data: copy }))
    }
  }

  close(): void {
    FakeBroadcastChannel.open.delete(this)
  }
}

export type Answer = { status: number; body?: unknown } | 'fail' | 'hang'

/** The game service's HTTP side: answers by path (and host for the node routes), with a log. */
export function fakeService() {
  const log: { host: string; path: string; body: unknown }[] = []
  const routes = new Map<string, Answer | ((host: string) => Answer)>()
  let refreshCount = 0
  const defaults: Record<string, (host: string) => Answer> = {
    '/nodes.json': () => ({ status: 404 }),
    '/qelm/config': () => ({ status: 200, body: { guest_enabled: true } }),
    '/qelm/nodes': () => ({ status: 404 }),
    '/qelm/ready': () => ({ status: 200, body: {} }),
    '/healthcheck': () => ({ status: 200, body: {} }),
    '/v2/account': () => ({ status: 200, body: { user: { id: 'u1', username: 'name-u1' }, email: 'a@b.c' } }),
    '/v2/session/logout': () => ({ status: 200, body: {} }),
    '/v2/account/session/refresh': () => {
      refreshCount++
      const now = Date.now()
      return { status: 200, body: { token: token('u1', now + 3600000 + refreshCount), refresh_token: token('u1', now + 86400000) } }
    },
  }
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input))
    const body = typeof init.body === 'string' && init.body ? (JSON.parse(init.body) as unknown) : null
    log.push({ host: url.hostname, path: url.pathname, body })
    const route = routes.get(`${url.hostname}${url.pathname}`) ?? routes.get(url.pathname) ?? defaults[url.pathname]
    const answer = typeof route === 'function' ? route(url.hostname) : (route ?? { status: 404, body: { code: 5, message: 'not found' } })
    if (answer === 'fail') throw new TypeError('Failed to fetch')
    if (answer === 'hang') {
      return new Promise<Response>((_resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
      })
    }
    return new Response(answer.body === undefined ? '' : JSON.stringify(answer.body), { status: answer.status })
  })
  return {
    fetch,
    log,
    /** Answers for a path, or for "host/path". */
    route(key: string, answer: Answer | ((host: string) => Answer)): void {
      routes.set(key, answer)
    },
    calls(path: string): number {
      return log.filter((entry) => entry.path === path).length
    },
  }
}
