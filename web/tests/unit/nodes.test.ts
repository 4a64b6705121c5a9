import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  chooseStartNode,
  failoverTarget,
  loadNodeList,
  measureRelays,
  nearestRegionNode,
  nodeLabel,
  nodeOfMatch,
  pickFastestNode,
  pingNode,
  pingRelay,
  type NodeEntry,
  type Ping,
} from '../../net/nodes'

type Answer = number | 'fail' | 'hang' | { status: number; body: string }

/** A fetch whose answers are given per address (prefix match, first entry wins). */
function stubFetch(answers: Record<string, Answer | Answer[]>) {
  const calls: { url: string; init: RequestInit }[] = []
  const fake = vi.fn((input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input)
    calls.push({ url, init })
    const key = Object.keys(answers).find((prefix) => url.startsWith(prefix))
    const listed = key === undefined ? 404 : answers[key]!
    const answer = Array.isArray(listed) ? (listed.shift() ?? 404) : listed
    if (answer === 'fail') return Promise.reject(new TypeError('Failed to fetch'))
    if (answer === 'hang') {
      return new Promise<Response>((_resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('timed out', 'TimeoutError')))
      })
    }
    if (typeof answer === 'number') return Promise.resolve(new Response('{}', { status: answer }))
    return Promise.resolve(new Response(answer.body, { status: answer.status }))
  })
  vi.stubGlobal('fetch', fake)
  return calls
}

const node = (name: string, extra: Partial<NodeEntry> = {}): NodeEntry => ({ name, url: `http://${name}.test:7350`, ...extra })

/** A ping that answers from a table of times by node URL. */
const pings = (times: Record<string, number>): Ping & { asked: string[] } => {
  const asked: string[] = []
  const ping = (async (url: string, _timeout?: number, path?: string) => {
    asked.push(url + (path ?? ''))
    const name = new URL(url).hostname.split('.')[0]!
    return times[name] ?? Number.POSITIVE_INFINITY
  }) as Ping & { asked: string[] }
  ping.asked = asked
  return ping
}

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('pingNode', () => {
  it.each([
    ['answered 200 three times', { 'http://a': 200 }, true, 3],
    ['404 counts as alive', { 'http://a': 404 }, true, 3],
    ['500 counts as unreachable', { 'http://a': 500 }, false, 1],
    ['a network failure', { 'http://a': 'fail' }, false, 1],
    ['a later failure keeps the earlier time', { 'http://a': [200, 503, 200] }, true, 2],
  ] as const)('%s', async (_name, answers, alive, tries) => {
    const calls = stubFetch(answers as Record<string, Answer | Answer[]>)
    const time = await pingNode('http://a')
    expect(Number.isFinite(time)).toBe(alive)
    expect(calls).toHaveLength(tries)
    expect(calls[0]!.url).toBe('http://a/qelm/ready')
    expect(calls[0]!.init.cache).toBe('no-store')
  })

  it('gives up on a request that does not answer within the time limit', async () => {
    const calls = stubFetch({ 'http://a': 'hang' })
    expect(await pingNode('http://a', 20)).toBe(Number.POSITIVE_INFINITY)
    expect(calls).toHaveLength(1)
  })

  it('asks another path when told', async () => {
    const calls = stubFetch({ 'http://a': 200 })
    await pingNode('http://a', 1500, '/healthcheck')
    expect(calls[0]!.url).toBe('http://a/healthcheck')
  })

  it('counts any answer of a relay, which cannot be read across origins', async () => {
    const calls = stubFetch({ 'http://r': 500 })
    expect(Number.isFinite(await pingRelay('http://r'))).toBe(true)
    expect(calls[0]!.init.mode).toBe('no-cors')
  })
})

describe('choosing nodes', () => {
  it('takes the fastest usable node; the earlier entry wins a tie', async () => {
    const nodes = [node('a'), node('b'), node('c'), node('d', { state: 'draining' })]
    expect((await pickFastestNode(nodes, pings({ a: 30, b: 20, c: 20, d: 1 })))?.name).toBe('b')
    expect((await pickFastestNode(nodes, pings({ a: 20, b: 20 })))?.name).toBe('a')
    expect(await pickFastestNode(nodes, pings({ d: 1 }))).toBeNull()
    expect((await pickFastestNode([node('e', { state: '' }), node('f', { state: 'normal' })], pings({ e: 9, f: 8 })))?.name).toBe('f')
  })

  it.each([
    ['the window node when it answers, even when not offered', { node: 'd', preferred: 'b' }, { a: 5, b: 9, d: 50 }, 'd'],
    ['the preferred node when the window node is silent', { node: 'd', preferred: 'b' }, { a: 5, b: 9 }, 'b'],
    ['the fastest when neither answers', { node: 'd', preferred: 'c' }, { a: 5, b: 4 }, 'b'],
    ['the fastest when the remembered node is unknown', { node: 'gone', preferred: '' }, { a: 5, b: 6 }, 'a'],
    ['nothing when no node answers', { node: '', preferred: '' }, {}, null],
  ] as const)('start: %s', async (_name, remembered, times, expected) => {
    const nodes = [node('a'), node('b'), node('c'), node('d', { state: 'draining' })]
    const chosen = await chooseStartNode(nodes, remembered, pings(times))
    expect(chosen?.name ?? null).toBe(expected)
  })

  it.each([
    ['stays while the current node passes its health check', { a: 5, b: 1 }, null],
    ['moves to the fastest other node when it fails', { b: 7, c: 3 }, 'c'],
    ['nowhere when no other node answers', {}, null],
  ] as const)('fail-over %s', async (_name, times, expected) => {
    const ping = pings(times)
    const target = await failoverTarget([node('a'), node('b'), node('c')], 'a', ping)
    expect(target?.name ?? null).toBe(expected)
    expect(ping.asked[0]).toBe('http://a.test:7350/healthcheck')
  })

  it('picks the fastest node in the region of the nearest relay', async () => {
    const nodes = [node('a', { region: 'eu' }), node('b', { region: 'asia' }), node('c', { region: 'asia' })]
    const relays = [
      { id: 'r1', region: 'eu' },
      { id: 'r2', region: 'asia' },
      { id: 'r3', region: 'us' },
    ]
    const latencies = new Map([
      ['r1', 80],
      ['r2', 20],
    ])
    expect((await nearestRegionNode(nodes, relays, latencies, pings({ a: 1, b: 9, c: 4 })))?.name).toBe('c')
    expect(await nearestRegionNode(nodes, [{ id: 'r2' }], latencies, pings({ a: 1 }))).toBeNull()
    expect(await nearestRegionNode(nodes, relays, new Map(), pings({ a: 1 }))).toBeNull()
  })

  it('measures relays with a gateway, as http, and leaves out the silent ones', async () => {
    const asked: string[] = []
    const latency = await measureRelays(
      [
        { id: 'r1', gateway: 'wss://relay-1.test/v1' },
        { id: 'r2', gateway: 'ws://relay-2.test' },
        { id: 'r3' },
      ],
      async (address) => {
        asked.push(address)
        return address.includes('relay-1') ? 12.6 : Number.POSITIVE_INFINITY
      },
    )
    expect(asked).toEqual(['https://relay-1.test/v1', 'http://relay-2.test'])
    expect([...latency]).toEqual([['r1', 13]])
  })
})

describe('the node list document', () => {
  it.each([
    ['keeps well-formed entries', { status: 200, body: JSON.stringify({ nodes: [node('a'), { name: 'b', url: 'http://b.test/x' }, { name: 7, url: 'http://c.test' }, { name: 'd', url: 'ftp://d.test' }] }) }, ['a']],
    ['a non-2xx answer', { status: 503, body: '{"nodes":[]}' }, []],
    ['a body that is not JSON', { status: 200, body: '<html>' }, []],
    ['no nodes array', { status: 200, body: '{"nodes":{}}' }, []],
    ['a failure', 'fail', []],
  ] as const)('%s', async (_name, answer, names) => {
    const calls = stubFetch({ 'https://list.test/': answer as Answer })
    const nodes = await loadNodeList('https://list.test/nodes.json')
    expect(nodes.map((n) => n.name)).toEqual(names)
    expect(calls[0]!.init.cache).toBe('no-cache')
  })
})

describe('node names', () => {
  it.each([
    ['m1.node-2', 'node-2'],
    ['m1.node.3', 'node.3'],
    ['m1', ''],
  ])('the match %s is on %j', (id, name) => {
    expect(nodeOfMatch(id)).toBe(name)
  })

  it('labels a node in the page language, else by the fallback', () => {
    const labelled = node('a', { label: { en: 'Europe', 'zh-CN': '欧洲' } })
    expect(nodeLabel(labelled, 'a', 'zh-CN')).toBe('欧洲')
    expect(nodeLabel(node('b'), 'b', 'en')).toBe('b')
    expect(nodeLabel(null, 'x', 'en')).toBe('x')
  })
})

describe('choosing nodes over the network', () => {
  // Every answer takes the same time here, so a tie goes to the earlier entry.
  const sameTime = () => vi.spyOn(performance, 'now').mockReturnValue(1000)
  const list = [node('a', { region: 'eu' }), node('b', { region: 'asia' }), node('c', { state: 'draining', region: 'asia' })]

  it.each([
    ['the remembered node, though not offered, answering 404', { 'http://c.': 404, 'http://a.': 200, 'http://b.': 200 }, { node: 'c', preferred: '' }, 'c'],
    ['past a remembered node answering 500, the preferred one', { 'http://c.': 500, 'http://b.': 404, 'http://a.': 200 }, { node: 'c', preferred: 'b' }, 'b'],
    ['a tie between two answering nodes goes to the first listed', { 'http://a.': 200, 'http://b.': 200 }, { node: '', preferred: '' }, 'a'],
    ['a dead first node leaves the second', { 'http://a.': 500, 'http://b.': 200 }, { node: '', preferred: '' }, 'b'],
    ['nothing when no node answers', { 'http://a.': 'fail', 'http://b.': 502 }, { node: '', preferred: '' }, null],
  ] as const)('%s', async (_name, answers, remembered, expected) => {
    sameTime()
    stubFetch(answers as Record<string, Answer>)
    const chosen = await chooseStartNode(list, remembered)
    expect(chosen?.name ?? null).toBe(expected)
  })

  it('goes to the region of the nearest relay', async () => {
    sameTime()
    stubFetch({ 'http://a.': 200, 'http://b.': 200 })
    const relays = [{ id: 'r-eu', region: 'eu' }, { id: 'r-asia', region: 'asia' }]
    const near = await nearestRegionNode(list, relays, new Map([['r-eu', 90], ['r-asia', 30]]))
    expect(near?.name).toBe('b')
  })
})
