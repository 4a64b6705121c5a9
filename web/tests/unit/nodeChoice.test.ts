// The session store's node members over a fake service: the start choice, the node and relay
// lists it keeps, and the shared relay measurement.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia } from 'pinia'
import { buildSettings, resetServerEndpoint, serverEndpoint } from '../../net/endpoint'
import { useSessionStore } from '../../net/sessionStore'
import { FakeBroadcastChannel, fakeService, type Answer } from './support/fakes'

let service: ReturnType<typeof fakeService>
const stores: ReturnType<typeof useSessionStore>[] = []

function openWindow() {
  const store = useSessionStore(createPinia())
  stores.push(store)
  return store
}

beforeEach(() => {
  service = fakeService()
  vi.stubGlobal('fetch', service.fetch)
  vi.stubGlobal('BroadcastChannel', FakeBroadcastChannel)
  // Every answer takes the same time: ties go to the entry listed first.
  vi.spyOn(performance, 'now').mockReturnValue(1000)
  localStorage.clear()
  sessionStorage.clear()
  resetServerEndpoint()
})

afterEach(() => {
  for (const store of stores.splice(0)) store.$dispose()
  FakeBroadcastChannel.open.clear()
  vi.unstubAllGlobals()
})

const europe = { name: 'eu1', url: 'http://eu1.test:7350', region: 'eu' }
const asia1 = { name: 'as1', url: 'http://as1.test:7350', region: 'asia' }
const asia2 = { name: 'as2', url: 'http://as2.test:7350', region: 'asia' }
const list = [europe, asia1, asia2]
const nearAsia = [
  { id: 'r-eu', gateway: 'wss://relay-eu.test', region: 'eu' },
  { id: 'r-asia', gateway: 'wss://relay-asia.test', region: 'asia' },
]

interface Row {
  nodeList: Answer
  /** What the first node publishes at /qelm/nodes (only there: the relays come from the chosen node). */
  published?: { nodes: unknown[]; relays: unknown[] }
  remembered?: { node?: string; preferred?: string }
  silent?: string[]
  expected: string
}

describe('the node chosen at start', () => {
  it.each<[string, Row]>([
    [
      'nothing remembered: the first answering node of the nearest relay region',
      { nodeList: { status: 200, body: { nodes: list } }, published: { nodes: list, relays: nearAsia }, silent: ['relay-eu.test'], expected: 'as1' },
    ],
    [
      'a preferred node is kept whatever the relays say',
      { nodeList: { status: 200, body: { nodes: list } }, published: { nodes: list, relays: nearAsia }, remembered: { preferred: 'eu1' }, silent: ['relay-eu.test'], expected: 'eu1' },
    ],
    [
      'the window node is kept whatever the relays say',
      { nodeList: { status: 200, body: { nodes: list } }, published: { nodes: list, relays: nearAsia }, remembered: { node: 'eu1' }, silent: ['relay-eu.test'], expected: 'eu1' },
    ],
    [
      'a nearest relay without a region leaves the fastest node of all',
      { nodeList: { status: 200, body: { nodes: list } }, published: { nodes: list, relays: [{ id: 'r1', gateway: 'ws://relay-1.test' }] }, expected: 'eu1' },
    ],
    [
      'no relay answering leaves the fastest node of all',
      { nodeList: { status: 200, body: { nodes: list } }, published: { nodes: list, relays: nearAsia }, silent: ['relay-eu.test', 'relay-asia.test'], expected: 'eu1' },
    ],
    [
      'no node of the nearest region answering leaves the fastest node of all',
      { nodeList: { status: 200, body: { nodes: list } }, published: { nodes: list, relays: nearAsia }, silent: ['relay-eu.test', 'as1.test', 'as2.test'], expected: 'eu1' },
    ],
    ['no node list: the build endpoint stays', { nodeList: { status: 503 }, expected: '' }],
    ['an empty node list: the build endpoint stays', { nodeList: { status: 200, body: { nodes: [] } }, expected: '' }],
    ['no node answering: the build endpoint stays', { nodeList: { status: 200, body: { nodes: list } }, silent: ['eu1.test', 'as1.test', 'as2.test'], expected: '' }],
  ])('%s', async (_name, row) => {
    service.route('/nodes.json', row.nodeList)
    if (row.published) service.route('eu1.test/qelm/nodes', { status: 200, body: row.published })
    for (const host of row.silent ?? []) {
      service.route(`${host}/`, 'fail')
      service.route(`${host}/qelm/ready`, { status: 500 })
    }
    if (row.remembered?.node) sessionStorage.setItem('qelm.node', row.remembered.node)
    if (row.remembered?.preferred) localStorage.setItem('qelm.node.preferred', row.remembered.preferred)

    const store = openWindow()
    await store.pickNode()

    expect(store.node).toBe(row.expected)
    expect(sessionStorage.getItem('qelm.node')).toBe(row.expected || (row.remembered?.node ?? null))
    const chosen = list.find((node) => node.name === row.expected)
    expect(serverEndpoint.host).toBe(chosen ? new URL(chosen.url).hostname : buildSettings.host)
  })

  it('runs once per page: every caller shares the one choice', async () => {
    service.route('/nodes.json', { status: 200, body: { nodes: list } })
    const store = openWindow()
    await Promise.all([store.pickNode(), store.pickNode()])
    await store.pickNode()
    expect(service.calls('/nodes.json')).toBe(1)
    expect(store.node).toBe('eu1')
  })
})

describe('the published node list', () => {
  const other = { name: 'x', url: 'http://x.test' }

  it.each<[string, Answer, string[], string[]]>([
    ['a new list replaces both', { status: 200, body: { nodes: [other], relays: [{ id: 'r9' }] } }, ['x'], ['r9']],
    ['an empty node list keeps the nodes; the relays are replaced', { status: 200, body: { nodes: [], relays: [] } }, ['eu1', 'as1', 'as2'], []],
    ['no relays published empties the relays', { status: 200, body: { nodes: [other] } }, ['x'], []],
    ['an unavailable route keeps both', { status: 503 }, ['eu1', 'as1', 'as2'], ['r-eu', 'r-asia']],
    ['a network failure keeps both', 'fail', ['eu1', 'as1', 'as2'], ['r-eu', 'r-asia']],
  ])('%s', async (_name, answer, nodes, relays) => {
    const store = openWindow()
    store.nodes = list
    store.relays = nearAsia
    service.route('x.test/qelm/nodes', answer)
    await store.refreshNodes('http://x.test')
    expect(store.nodes.map((n) => n.name)).toEqual(nodes)
    expect(store.relays.map((r) => r.id)).toEqual(relays)
  })
})

describe('relay latency', () => {
  it('measures the relays with a gateway once per five minutes', async () => {
    let now = 1_000_000
    vi.spyOn(Date, 'now').mockImplementation(() => now)
    const store = openWindow()
    store.relays = [...nearAsia, { id: 'r-none', region: 'us' }]
    service.route('relay-eu.test/', 'fail')
    const relayPings = () => service.log.filter((entry) => entry.host.startsWith('relay-')).length

    const first = await store.relayLatency()
    expect([...first.keys()]).toEqual(['r-asia'])
    const asked = relayPings()
    expect(asked).toBe(4) // three tries of the answering relay, one of the silent one

    now += 300000
    expect(await store.relayLatency()).toBe(first)
    expect(relayPings()).toBe(asked)

    now += 1
    expect(await store.relayLatency()).not.toBe(first)
    expect(relayPings()).toBe(2 * asked)
  })
})
