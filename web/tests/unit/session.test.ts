import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia } from 'pinia'
import { resetServerEndpoint, serverEndpoint } from '../../net/endpoint'
import { toErrorCode } from '../../net/errors'
import { recordUserId } from '../../net/records'
import { useSessionStore, type SessionStatus } from '../../net/sessionStore'
import { FakeBroadcastChannel, fakeService, socketPlan } from './support/fakes'
import { record, token } from './support/tokens'

vi.mock('../../net/records', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../net/records')>()
  const { socketPlan: plan } = await import('./support/fakes')
  return { ...actual, createGameSocket: () => plan.make() }
})

const hour = 3600000
let service: ReturnType<typeof fakeService>
const windows = new Map<string, ReturnType<typeof useSessionStore>>()

/** A window of the page: its own store, sharing storage and the channel with the others. */
function openWindow(label: string) {
  const store = useSessionStore(createPinia())
  windows.set(label, store)
  return store
}

function storeRecord(user: string, tokenExpires = Date.now() + hour, refreshExpires = Date.now() + 24 * hour, remember = true): void {
  localStorage.setItem('qelm.session', record(user, tokenExpires, refreshExpires, remember))
}

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)

beforeEach(() => {
  vi.useFakeTimers()
  vi.spyOn(Math, 'random').mockReturnValue(0)
  service = fakeService()
  vi.stubGlobal('fetch', service.fetch)
  vi.stubGlobal('BroadcastChannel', FakeBroadcastChannel)
  localStorage.clear()
  sessionStorage.clear()
  socketPlan.reset()
  resetServerEndpoint()
})

afterEach(() => {
  for (const store of windows.values()) store.$dispose()
  windows.clear()
  FakeBroadcastChannel.open.clear()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

// The steps a test may take, on a window named by the first letter.
const events: Record<string, (w: string) => Promise<unknown> | void> = {
  'signs in': async (w) => {
    socketPlan.label = w
    const store = windows.get(w) ?? openWindow(w)
    await store.restore()
    await pass(150) // the question to the other windows
  },
  'socket opens': async (w) => {
    await pass(1) // a handshake takes a moment
    socketPlan.last(w).open()
    await pass(0)
  },
  'socket fails': async (w) => {
    socketPlan.last(w).serverClose()
    await pass(0)
  },
  'server closes the socket': async (w) => {
    socketPlan.last(w).serverClose()
    await pass(0)
  },
  'server replaces the socket (-7, then close)': async (w) => {
    socketPlan.last(w).notify(-7)
    socketPlan.last(w).serverClose('')
    await pass(0)
  },
  'server closes with the reason of a replaced session': async (w) => {
    socketPlan.last(w).serverClose('Server-Side Session Disconnect')
    await pass(0)
  },
  'waits a minute': () => pass(60000).then(() => undefined),
  'waits for the reconnect': () => pass(1000 + 150).then(() => undefined),
  'uses here': async (w) => {
    socketPlan.label = w
    void windows.get(w)!.takeOver()
    await pass(0)
  },
  'signs out': async (w) => {
    await windows.get(w)!.signOut(true)
  },
}

type Row = [event: string, statuses: Record<string, SessionStatus>]

describe('connection status', () => {
  beforeEach(() => storeRecord('u1'))

  it.each<[string, Row[]]>([
    ['first connection', [['A signs in', { A: 'connecting' }], ['A socket opens', { A: 'online' }]]],
    [
      'a lost connection comes back',
      [
        ['A signs in', { A: 'connecting' }],
        ['A socket opens', { A: 'online' }],
        ['A server closes the socket', { A: 'reconnecting' }],
        ['A waits for the reconnect', { A: 'reconnecting' }],
        ['A socket opens', { A: 'online' }],
      ],
    ],
    [
      'replaced by the server',
      [
        ['A signs in', { A: 'connecting' }],
        ['A socket opens', { A: 'online' }],
        ['A server replaces the socket (-7, then close)', { A: 'replaced' }],
        ['A waits a minute', { A: 'replaced' }],
      ],
    ],
    [
      'replaced by the close reason alone',
      [
        ['A signs in', { A: 'connecting' }],
        ['A socket opens', { A: 'online' }],
        ['A server closes with the reason of a replaced session', { A: 'replaced' }],
        ['A waits a minute', { A: 'replaced' }],
        ['A uses here', { A: 'connecting' }],
        ['A socket opens', { A: 'online' }],
      ],
    ],
    [
      'a second window of the same user',
      [
        ['A signs in', { A: 'connecting' }],
        ['A socket opens', { A: 'online' }],
        ['B signs in', { A: 'online', B: 'replaced' }],
        ['B uses here', { A: 'online', B: 'connecting' }],
        ['B socket opens', { A: 'replaced', B: 'online' }],
        ['A uses here', { A: 'connecting', B: 'online' }],
        ['A socket opens', { A: 'online', B: 'replaced' }],
      ],
    ],
    [
      'a window waiting to reconnect lets go when another window of the user connects',
      [
        ['A signs in', { A: 'connecting' }],
        ['A socket opens', { A: 'online' }],
        ['A server closes the socket', { A: 'reconnecting' }],
        ['B signs in', { A: 'reconnecting', B: 'connecting' }],
        ['B socket opens', { A: 'replaced', B: 'online' }],
        ['A waits a minute', { A: 'replaced', B: 'online' }],
      ],
    ],
    [
      'sign-out from any state',
      [
        ['A signs in', { A: 'connecting' }],
        ['A socket opens', { A: 'online' }],
        ['A server closes the socket', { A: 'reconnecting' }],
        ['A signs out', { A: 'offline' }],
        ['A waits a minute', { A: 'offline' }],
      ],
    ],
  ])('%s', async (_name, rows) => {
    for (const [step, statuses] of rows) {
      const window = step[0]!
      await events[step.slice(2)]!(window)
      for (const [label, status] of Object.entries(statuses)) {
        expect(windows.get(label)!.status, `${label} after "${step}"`).toBe(status)
      }
    }
  })

  it('opens the socket appearing online, and replaced sockets are closed without a callback', async () => {
    await events['signs in']!('A')
    await events['socket opens']!('A')
    const first = socketPlan.last('A')
    expect(first.appearOnline).toBe(true)
    await events['signs in']!('B')
    await events['uses here']!('B')
    await events['socket opens']!('B')
    expect(first.quietlyClosed).toBe(true)
    expect(windows.get('A')!.socket).toBeNull()
  })

  it('nothing reconnects after the server replaced the socket', async () => {
    await events['signs in']!('A')
    await events['socket opens']!('A')
    await events['server replaces the socket (-7, then close)']!('A')
    await pass(120000)
    expect(socketPlan.made).toHaveLength(1)
  })

  it('windows of different users leave each other alone', async () => {
    storeRecord('u1')
    await events['signs in']!('A')
    await events['socket opens']!('A')
    storeRecord('u2')
    await events['signs in']!('B')
    expect(windows.get('B')!.status).toBe('connecting')
    await events['socket opens']!('B')
    expect(windows.get('A')!.status).toBe('online')
    expect(windows.get('B')!.status).toBe('online')
  })

  it('of two windows that connected at once, the later connection stays', async () => {
    storeRecord('u1')
    const a = openWindow('A')
    const b = openWindow('B')
    socketPlan.label = 'A'
    await a.restore()
    socketPlan.label = 'B'
    await b.restore()
    await pass(150) // neither holds a socket yet: both go ahead
    socketPlan.last('A').open()
    await pass(5)
    expect(a.status).toBe('online')
    expect(b.status).toBe('connecting')
    socketPlan.last('B').open()
    await pass(0)
    expect([a.status, b.status]).toEqual(['replaced', 'online'])
  })

  it('requireSocket fails with session_replaced while replaced', async () => {
    storeRecord('u1')
    await events['signs in']!('A')
    await events['socket opens']!('A')
    await events['server replaces the socket (-7, then close)']!('A')
    await expect(windows.get('A')!.requireSocket()).rejects.toThrow('session_replaced')
  })
})

describe('reconnection', () => {
  beforeEach(() => storeRecord('u1'))

  it('waits longer after each failure, and a failed socket schedules only one attempt', async () => {
    socketPlan.behaviour = 'fail'
    const store = openWindow('A')
    await store.restore()
    // Sockets made by time (ms): the first at once, then after 150 ms of asking the other
    // windows and a delay of 500, 1000, 2000 and 4000 ms (random share 0).
    const timeline: [number, number][] = [
      [649, 1],
      [650, 2],
      [1799, 2],
      [1800, 3],
      [3949, 3],
      [3950, 4],
      [8099, 4],
      [8100, 5],
    ]
    let at = 0
    for (const [time, count] of timeline) {
      await pass(time - at)
      at = time
      expect(socketPlan.made.length, `sockets at ${time} ms`).toBe(count)
    }
    expect(store.status).toBe('reconnecting')
  })

  it('moves to another node from the fourth attempt when the node fails its health check', async () => {
    const nodes = [
      { name: 'n1', url: 'http://n1.test:7350', state: 'normal' },
      { name: 'n2', url: 'http://n2.test:7350', state: 'normal' },
    ]
    service.route('/nodes.json', { status: 200, body: { nodes } })
    service.route('/qelm/nodes', { status: 200, body: { nodes, relays: [] } })
    sessionStorage.setItem('qelm.node', 'n1')
    const store = openWindow('A')
    await store.restore()
    expect(store.node).toBe('n1')
    expect(serverEndpoint.host).toBe('n1.test')
    await pass(150)
    socketPlan.behaviour = 'fail'
    socketPlan.last('A').serverClose() // the first socket fails too
    service.route('n1.test/healthcheck', 'fail')
    await pass(20000)
    expect(store.node).toBe('n2')
    expect(sessionStorage.getItem('qelm.node')).toBe('n2')
    expect(serverEndpoint.host).toBe('n2.test')
    const hosts = socketPlan.made.map((s) => s.host)
    expect(hosts.slice(0, 4)).toEqual(['n1.test', 'n1.test', 'n1.test', 'n1.test'])
    expect(hosts[4]).toBe('n2.test')
  })

  it('stays on a node that still answers its health check', async () => {
    const nodes = [
      { name: 'n1', url: 'http://n1.test:7350' },
      { name: 'n2', url: 'http://n2.test:7350' },
    ]
    service.route('/nodes.json', { status: 200, body: { nodes } })
    sessionStorage.setItem('qelm.node', 'n1')
    socketPlan.behaviour = 'fail'
    const store = openWindow('A')
    await store.restore()
    await pass(40000)
    expect(store.node).toBe('n1')
    expect(new Set(socketPlan.made.map((s) => s.host))).toEqual(new Set(['n1.test']))
  })
})

describe('the stored session', () => {
  it('an offline restore stays signed in and keeps the session remembered', async () => {
    storeRecord('u1', Date.now() - 1000)
    service.route('/v2/account/session/refresh', 'fail')
    socketPlan.behaviour = 'open'
    const store = openWindow('A')
    expect(await store.restore()).toBe(true)
    expect(store.signedIn).toBe(true)
    expect(store.remember).toBe(true)
    expect(store.status).toBe('reconnecting')
    service.route('/v2/account/session/refresh', () => ({
      status: 200,
      body: { token: token('u1', Date.now() + hour), refresh_token: token('u1', Date.now() + 24 * hour) },
    }))
    await pass(1000 + 150)
    expect(store.status).toBe('online')
    expect(JSON.parse(localStorage.getItem('qelm.session')!).token).toBe(store.session!.token)
    expect(sessionStorage.getItem('qelm.session')).toBeNull()
  })

  it.each([
    ['signing out', (store: ReturnType<typeof useSessionStore>) => store.signOut(true), null],
    ['another sign-in stored', () => storeRecord('u2'), 'u2'],
  ] as const)('a refresh that ends after %s leaves the stored record alone', async (_name, meanwhile, storedUser) => {
    storeRecord('u1', Date.now() + 30000)
    const store = openWindow('A')
    service.route('/v2/account/session/refresh', 'fail')
    await store.restore() // offline: the stale session stays
    service.route('/v2/account/session/refresh', () => ({
      status: 200,
      body: { token: token('u1', Date.now() + hour), refresh_token: token('u1', Date.now() + 24 * hour) },
    }))
    const refreshed = store.current()
    await meanwhile(store)
    await refreshed.catch(() => undefined)
    expect(recordUserId(localStorage.getItem('qelm.session')) || null).toBe(storedUser)
    expect(sessionStorage.getItem('qelm.session')).toBeNull()
  })

  it('callers near expiry share one refresh', async () => {
    storeRecord('u1', Date.now() + 30000)
    const store = openWindow('A')
    service.route('/v2/account/session/refresh', 'fail')
    await store.restore() // offline: the stale session stays
    service.route('/v2/account/session/refresh', () => ({
      status: 200,
      body: { token: token('u1', Date.now() + hour), refresh_token: token('u1', Date.now() + 24 * hour) },
    }))
    const before = service.calls('/v2/account/session/refresh')
    const sessions = await Promise.all([store.current(), store.current(), store.current()])
    expect(service.calls('/v2/account/session/refresh') - before).toBe(1)
    expect(new Set(sessions.map((s) => s.token)).size).toBe(1)
  })

  it.each([
    ['a refused refresh', { status: 401, body: { code: 16, message: 'Refresh token invalid or expired.' } }, Date.now() + 24 * hour, 1],
    ['an expired refresh token', { status: 200, body: {} }, Date.now() - 1000, 0],
  ] as const)('%s at start signs out without asking the server to', async (_name, answer, refreshExpires, refreshes) => {
    storeRecord('u1', Date.now() - 1000, refreshExpires)
    service.route('/v2/account/session/refresh', answer)
    const store = openWindow('A')
    expect(await store.restore()).toBe(false)
    expect(store.signedIn).toBe(false)
    expect(localStorage.getItem('qelm.session')).toBeNull()
    expect(service.calls('/v2/account/session/refresh')).toBe(refreshes)
    expect(service.calls('/v2/session/logout')).toBe(0)
  })

  it('writes a session that is not remembered to session storage only', async () => {
    socketPlan.behaviour = 'open'
    service.route('/v2/account/authenticate/email', { status: 200, body: { token: token('u1', Date.now() + hour), refresh_token: token('u1', Date.now() + 24 * hour) } })
    localStorage.setItem('qelm.session', 'stale')
    const store = openWindow('A')
    await store.signIn('  someone ', 'pass word', false)
    expect(localStorage.getItem('qelm.session')).toBeNull()
    expect(JSON.parse(sessionStorage.getItem('qelm.session')!)).toMatchObject({ remember: false })
    expect(service.log.find((e) => e.path === '/v2/account/authenticate/email')!.body).toEqual({ email: 'someone', password: 'pass word' })
  })

  it('a wrong password is invalid_credentials, and a revoked session elsewhere signs out locally', async () => {
    const store = openWindow('A')
    service.route('/v2/account/authenticate/email', { status: 401, body: { code: 16, message: 'Invalid credentials.', details: [] } })
    await expect(store.signIn('someone', 'wrong', true)).rejects.toThrow('invalid_credentials')

    storeRecord('u1')
    socketPlan.behaviour = 'open'
    await store.restore()
    await pass(150)
    expect(store.status).toBe('online')
    const revoked = new Response(JSON.stringify({ code: 16, message: 'Auth token invalid' }), { status: 401 })
    expect(await toErrorCode(revoked)).toBe('unauthorized')
    await pass(0)
    expect(store.signedIn).toBe(false)
    expect(store.status).toBe('offline')
    expect(service.calls('/v2/session/logout')).toBe(0)
  })

  it.each([
    ['the service logs the session out', { status: 200, body: {} }],
    ['the service cannot be reached', 'fail'],
  ] as const)('signing out: %s, and the window is signed out all the same', async (_name, answer) => {
    storeRecord('u1')
    socketPlan.behaviour = 'open'
    service.route('/v2/session/logout', answer)
    const store = openWindow('A')
    await store.restore()
    await pass(150)
    const { token: sessionToken, refresh_token: refreshToken } = store.session!
    await store.signOut()
    expect(service.log.filter((e) => e.path === '/v2/session/logout').map((e) => e.body)).toEqual([
      { token: sessionToken, refresh_token: refreshToken },
    ])
    expect(socketPlan.last('A').quietlyClosed).toBe(true)
    expect([store.signedIn, store.account, store.status]).toEqual([false, null, 'offline'])
    expect(localStorage.getItem('qelm.session')).toBeNull()
  })

  it('with storage blocked, a sign-in lasts as long as the page', async () => {
    // A browser that blocks site data throws on the first touch of either storage.
    const saved = (['localStorage', 'sessionStorage'] as const).map((name) => [name, Object.getOwnPropertyDescriptor(window, name)] as const)
    for (const [name] of saved) {
      Object.defineProperty(window, name, {
        configurable: true,
        get: () => {
          throw new DOMException('blocked', 'SecurityError')
        },
      })
    }
    try {
      socketPlan.behaviour = 'open'
      service.route('/v2/account/authenticate/email', { status: 200, body: { token: token('u1', Date.now() + hour), refresh_token: token('u1', Date.now() + 24 * hour) } })
      const store = openWindow('A')
      await store.signIn('someone', 'pass word', true)
      await pass(150)
      expect([store.signedIn, store.status]).toEqual([true, 'online'])
      expect(await openWindow('B').restore()).toBe(false)
      await store.signOut(true)
      expect(store.signedIn).toBe(false)
    } finally {
      for (const [name, descriptor] of saved) {
        if (descriptor) Object.defineProperty(window, name, descriptor)
        else delete (window as unknown as Record<string, unknown>)[name]
      }
    }
  })

  it('notices another window signing out or in as someone else', async () => {
    storeRecord('u1')
    const store = openWindow('A')
    await store.restore()
    const change = (newValue: string | null) =>
      window.dispatchEvent(new StorageEvent('storage', { key: 'qelm.session', newValue, storageArea: localStorage }))
    change(record('u1', Date.now() + 2 * hour, Date.now() + 24 * hour))
    expect(store.identityChanged).toBe(false)
    change(record('u2', Date.now() + hour, Date.now() + 24 * hour))
    expect(store.identityChanged).toBe(true)
    store.identityChanged = false
    change(null)
    expect(store.identityChanged).toBe(true)
  })
})

describe('the server configuration', () => {
  it('a request that hangs gives up, and the next call asks again; a success is kept', async () => {
    service.route('/qelm/config', 'hang')
    const store = openWindow('A')
    const first = store.loadConfig()
    await pass(10000)
    expect(await first).toBeNull()
    service.route('/qelm/config', { status: 200, body: { min_launcher: 3 } })
    expect(await store.loadConfig()).toEqual({ min_launcher: 3 })
    expect(store.outdated).toBe(true)
    await store.loadConfig()
    expect(service.calls('/qelm/config')).toBe(2)
  })
})

describe('switching nodes', () => {
  it('refuses an unknown node, and a new question answers the pending one with no', async () => {
    const store = openWindow('A')
    await expect(store.switchNode('nowhere')).rejects.toThrow('room_unavailable')
    const first = store.confirmSwitch('n1')
    const second = store.confirmSwitch('n2')
    expect(await first).toBe(false)
    expect(store.switchAsk?.node).toBe('n2')
    store.switchAsk!.answer(true)
    expect(await second).toBe(true)
    expect(store.switchAsk).toBeNull()
  })

  /** Window A signed in on n1 of two published nodes, its sockets behaving as given. */
  async function signedInOnFirstNode(secondUrl: string, sockets: 'open' | 'fail') {
    const nodes = [
      { name: 'n1', url: 'http://n1.test:7350' },
      { name: 'n2', url: secondUrl },
    ]
    service.route('/nodes.json', { status: 200, body: { nodes } })
    sessionStorage.setItem('qelm.node', 'n1')
    storeRecord('u1')
    socketPlan.behaviour = sockets
    const store = openWindow('A')
    await store.restore()
    await pass(150)
    return store
  }

  it('chooseNode moves the connection and remembers the choice', async () => {
    const store = await signedInOnFirstNode('https://n2.test', 'open')
    const first = socketPlan.last('A')
    const choosing = store.chooseNode('n2')
    await pass(150)
    await choosing
    expect(first.quietlyClosed).toBe(true)
    expect(store.status).toBe('online')
    expect(store.node).toBe('n2')
    expect([serverEndpoint.host, serverEndpoint.port, serverEndpoint.ssl]).toEqual(['n2.test', '443', true])
    expect(localStorage.getItem('qelm.node.preferred')).toBe('n2')
  })

  it('a switch that ends without a socket fails with network_error, and chooseNode then remembers nothing', async () => {
    const store = await signedInOnFirstNode('http://n2.test:7350', 'fail')
    const choosing = store.chooseNode('n2')
    const settled = expect(choosing).rejects.toThrow('network_error')
    await pass(150)
    await settled
    expect(store.node).toBe('n2')
    expect(socketPlan.last('A').host).toBe('n2.test')
    expect(localStorage.getItem('qelm.node.preferred')).toBeNull()
  })

  it.each([
    ['moves to the fastest other usable node', { status: 200, body: {} }, true, 'n2'],
    ['stays when no other usable node answers', { status: 500 }, false, 'n1'],
  ] as const)('leaving a draining node %s', async (_name, n2Ready, moved, node) => {
    const nodes = [
      { name: 'n1', url: 'http://n1.test:7350' },
      { name: 'n3', url: 'http://n3.test:7350', state: 'draining' },
      { name: 'n2', url: 'http://n2.test:7350' },
    ]
    service.route('/nodes.json', { status: 200, body: { nodes } })
    service.route('n2.test/qelm/ready', n2Ready)
    sessionStorage.setItem('qelm.node', 'n1')
    storeRecord('u1')
    socketPlan.behaviour = 'open'
    const store = openWindow('A')
    await store.restore()
    await pass(150)
    const sockets = socketPlan.made.length
    const leaving = store.leaveDrainingNode()
    await pass(150)
    expect(await leaving).toBe(moved)
    expect(store.node).toBe(node)
    expect(sessionStorage.getItem('qelm.node')).toBe(node)
    expect(socketPlan.made.length - sockets).toBe(moved ? 1 : 0)
    if (moved) expect([socketPlan.last('A').host, store.status]).toEqual(['n2.test', 'online'])
    expect(localStorage.getItem('qelm.node.preferred')).toBeNull()
  })
})

describe('a session the service no longer accepts', () => {
  const refusals = {
    ok: { status: 200, body: { user: { id: 'u1', username: 'name-u1' }, email: 'a@b.c' } },
    '401': { status: 401, body: { code: 16, message: 'Auth token invalid', details: [] } },
    '404': { status: 404, body: { code: 5, message: 'User account not found.', details: [] } },
    'network error': 'fail',
  } as const

  it.each([
    ['ok', true],
    ['401', false],
    ['404', false],
    ['network error', true],
  ] as const)('restoring with the account fetch answering %s: signed in %s', async (answer, signedIn) => {
    storeRecord('u1')
    service.route('/v2/account', refusals[answer])
    socketPlan.behaviour = 'open'
    const store = openWindow('A')
    expect(await store.restore()).toBe(signedIn)
    await pass(150)
    expect(store.signedIn).toBe(signedIn)
    expect(localStorage.getItem('qelm.session') !== null).toBe(signedIn)
    expect(store.status).toBe(signedIn ? 'online' : 'offline')
    expect(socketPlan.made.length).toBe(signedIn ? 1 : 0)
  })

  it.each([
    ['ok', true],
    ['401', false],
    ['404', false],
    ['network error', true],
  ] as const)('signing in with the account fetch answering %s: signed in %s', async (answer, signedIn) => {
    service.route('/v2/account/authenticate/email', { status: 200, body: { token: token('u1', Date.now() + hour), refresh_token: token('u1', Date.now() + 24 * hour) } })
    service.route('/v2/account', refusals[answer])
    socketPlan.behaviour = 'open'
    const store = openWindow('A')
    const signIn = store.signIn('someone', 'password1', true)
    if (signedIn) await signIn
    else await expect(signIn).rejects.toBeDefined()
    await pass(150)
    expect([store.signedIn, localStorage.getItem('qelm.session') !== null]).toEqual([signedIn, signedIn])
  })

  it('a socket refused because the session was revoked signs out instead of reconnecting', async () => {
    storeRecord('u1')
    const store = openWindow('A')
    await store.restore()
    await pass(150)
    service.route('/v2/account', refusals['401'])
    socketPlan.last('A').timeOut()
    await pass(0)
    expect([store.signedIn, store.status, localStorage.getItem('qelm.session')]).toEqual([false, 'offline', null])
    await pass(60000)
    expect(socketPlan.made.length).toBe(1)
  })

  it.each([
    [401, false],
    [403, false],
    [404, false],
    [503, true],
  ] as const)('a refresh refused with %i: still signed in %s', async (status, signedIn) => {
    storeRecord('u1', Date.now() - 1000)
    service.route('/v2/account/session/refresh', { status, body: { code: 0, message: 'refused', details: [] } })
    const store = openWindow('A')
    expect(await store.restore()).toBe(signedIn)
    expect([store.signedIn, localStorage.getItem('qelm.session') !== null]).toEqual([signedIn, signedIn])
    // While connected: the next refresh is refused the same way.
    if (!signedIn) {
      storeRecord('u1', Date.now() + hour)
      const again = openWindow('B')
      socketPlan.behaviour = 'open'
      await again.restore()
      await pass(150)
      expect(again.status).toBe('online')
      vi.setSystemTime(Date.now() + 2 * hour)
      await expect(again.current()).rejects.toBeDefined()
      expect([again.signedIn, again.status, localStorage.getItem('qelm.session')]).toEqual([false, 'offline', null])
    }
  })
})

describe('sockets that are no longer the current one', () => {
  beforeEach(() => storeRecord('u1'))

  it('a timed-out connect is closed, and its late events change nothing', async () => {
    const store = openWindow('A')
    const heard: unknown[] = []
    store.on('notification', (n) => heard.push(n))
    await events['signs in']!('A')
    const late = socketPlan.last('A')
    late.timeOut()
    await pass(0)
    expect(late.quietlyClosed).toBe(true)
    expect(store.status).toBe('reconnecting')
    await events['waits for the reconnect']!('A')
    await events['socket opens']!('A')
    expect(socketPlan.last('A')).not.toBe(late)
    expect(store.status).toBe('online')
    // The late handshake completes after all: the service's notices to it are not this window's.
    late.onnotification({ code: 1, content: {} })
    late.notify(-7)
    late.serverClose('server-side session disconnect')
    await pass(0)
    expect(heard).toEqual([])
    expect([store.status, store.socket]).toEqual(['online', socketPlan.last('A')])
  })
})

describe('sign-in and registration refusals', () => {
  const session = () => ({ token: token('u1', Date.now() + hour), refresh_token: token('u1', Date.now() + 24 * hour) })
  it.each([
    ['sign-in', 404, { code: 5, message: 'User account not found.', details: [] }, 'invalid_credentials'],
    ['sign-in', 401, { code: 16, message: 'Invalid credentials.', details: [] }, 'invalid_credentials'],
    ['sign-in', 403, { code: 7, message: 'User account banned.', details: [] }, 'forbidden'],
    ['sign-in', 400, { code: 3, message: 'Password must be at least 8 characters long.', details: [] }, 'invalid_password'],
    ['sign-in', 400, { code: 3, message: 'missing_credentials', details: [] }, 'missing_credentials'],
    ['registration', 409, { code: 6, message: 'Username is already in use.', details: [] }, 'name_unavailable'],
    ['registration', 409, { code: 6, message: 'name_unavailable', details: [] }, 'name_unavailable'],
    ['registration', 400, { code: 3, message: 'Invalid email address format.', details: [] }, 'invalid_email'],
    ['registration', 400, { code: 3, message: 'Username invalid, no spaces or control characters allowed.', details: [] }, 'invalid_username'],
    ['registration', 400, { code: 3, message: 'Email address and password is required.', details: [] }, 'missing_credentials'],
    ['registration', 400, { code: 3, message: 'Something else entirely.', details: [] }, 'request_failed'],
    ['registration', 200, { ...session(), created: false }, 'email_taken'],
  ] as const)('%s answered %i %j is %s', async (kind, status, body, code) => {
    service.route('/v2/account/authenticate/email', { status, body })
    socketPlan.behaviour = 'open'
    const store = openWindow('A')
    const attempt = kind === 'sign-in' ? store.signIn('someone', 'password1', true) : store.register('a@b.cd', 'someone', 'password1')
    await expect(attempt).rejects.toThrow(code)
    expect([store.signedIn, localStorage.getItem('qelm.session')]).toEqual([false, null])
    expect(socketPlan.made.length).toBe(0)
    // An address signed into its older account: that session is ended again on the service.
    expect(service.calls('/v2/session/logout')).toBe(status === 200 ? 1 : 0)
  })

  it('a new account (created true) is signed in', async () => {
    service.route('/v2/account/authenticate/email', { status: 200, body: { ...session(), created: true } })
    socketPlan.behaviour = 'open'
    const store = openWindow('A')
    await store.register('a@b.cd', 'someone', 'password1')
    expect(store.signedIn).toBe(true)
  })
})

describe('rotated refresh tokens', () => {
  it('are stored, and a window still holding the older one goes on with the newer', async () => {
    storeRecord('u1', Date.now() + 30000)
    const spent = new Set<string>()
    let issued = 0
    service.route('/v2/account/session/refresh', 'fail') // both windows stay with the stale stored session
    const [a, b] = [openWindow('A'), openWindow('B')]
    await a.restore()
    await b.restore()
    service.route('/v2/account/session/refresh', () => {
      const sent = (service.log.at(-1)!.body as { token: string }).token
      if (spent.has(sent)) return { status: 401, body: { code: 16, message: 'Refresh token invalid or expired.', details: [] } }
      spent.add(sent)
      issued++
      return { status: 200, body: { token: token('u1', Date.now() + hour + issued * 60000), refresh_token: token('u1', Date.now() + 24 * hour + issued * 60000) } }
    })
    const fromA = await a.current()
    const stored = JSON.parse(localStorage.getItem('qelm.session')!)
    expect([stored.token, stored.refresh]).toEqual([fromA.token, fromA.refresh_token])
    const fromB = await b.current()
    expect(b.signedIn).toBe(true)
    expect(fromB.refresh_token).toBe(fromA.refresh_token)
    expect(JSON.parse(localStorage.getItem('qelm.session')!).refresh).toBe(fromA.refresh_token)
    expect(issued).toBe(1)
  })
})
