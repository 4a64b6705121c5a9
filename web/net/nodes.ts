// Server nodes and relays: the node list, pings, and the rules that choose a node at start and
// on fail-over. The session store keeps the state; these functions only measure and choose.
import { buildSettings } from './endpoint'

export interface NodeEntry {
  name: string
  /** The node's origin: scheme, host and optional port, nothing after it. */
  url: string
  label?: Record<string, string>
  /** Absent, "" or "normal" = offered for automatic choice. */
  state?: string
  region?: string
}

export interface RelayEntry {
  id: string
  gateway?: string
  region?: string
}

export const nodeUrlPattern = /^https?:\/\/[^/]+$/
export const nodeListTimeoutMs = 3000
export const pingTimeoutMs = 1500
const pingTries = 3

export type Ping = (url: string, timeoutMs?: number, path?: string) => Promise<number>

/** Entries with a text name and an origin-only URL; anything else is dropped. */
export function filterNodes(list: unknown): NodeEntry[] {
  if (!Array.isArray(list)) return []
  return list.filter((entry): entry is NodeEntry => {
    if (typeof entry !== 'object' || entry === null) return false
    const e = entry as Record<string, unknown>
    return typeof e.name === 'string' && typeof e.url === 'string' && nodeUrlPattern.test(e.url)
  })
}

function filterRelays(list: unknown): RelayEntry[] {
  if (!Array.isArray(list)) return []
  return list.filter((entry): entry is RelayEntry => typeof entry === 'object' && entry !== null && typeof entry.id === 'string')
}

export function isUsable(node: NodeEntry): boolean {
  return node.state === undefined || node.state === '' || node.state === 'normal'
}

async function getJson(url: string, init: RequestInit, timeoutMs: number): Promise<unknown> {
  const response = await fetch(url, { ...init, signal: AbortSignal.timeout(timeoutMs) })
  if (!response.ok) throw response
  return response.json()
}

/** The node list document; any failure gives an empty list. */
export async function loadNodeList(url: string = buildSettings.nodesUrl): Promise<NodeEntry[]> {
  if (!url) return []
  try {
    const body = await getJson(url, { cache: 'no-cache' }, nodeListTimeoutMs)
    const nodes = (body as { nodes?: unknown } | null)?.nodes
    return Array.isArray(nodes) ? filterNodes(nodes) : []
  } catch {
    return []
  }
}

/** The nodes and relays that a node publishes, or none. */
export async function fetchNodeInfo(base: string): Promise<{ nodes: NodeEntry[]; relays: RelayEntry[] } | null> {
  try {
    const body = (await getJson(`${base}/qelm/nodes`, { cache: 'no-store' }, nodeListTimeoutMs)) as Record<string, unknown> | null
    if (typeof body !== 'object' || body === null) return null
    return { nodes: filterNodes(body.nodes), relays: filterRelays(body.relays) }
  } catch {
    return null
  }
}

/** Up to three timed requests one after the other; `counts` decides whether an answer counts.
 * The first request that does not count, or fails, ends the series. */
async function timedSeries(url: string, init: RequestInit, timeoutMs: number, counts: (r: Response) => boolean): Promise<number> {
  let best = Number.POSITIVE_INFINITY
  for (let i = 0; i < pingTries; i++) {
    const started = performance.now()
    try {
      const response = await fetch(url, { ...init, signal: AbortSignal.timeout(timeoutMs) })
      if (!counts(response)) break
      best = Math.min(best, performance.now() - started)
    } catch {
      break
    }
  }
  return best
}

/** The best response time of a node in milliseconds; infinity when it does not answer. A 404
 * counts: the node is up, only the route is missing. */
export const pingNode: Ping = (url, timeoutMs = pingTimeoutMs, path = '/qelm/ready') =>
  timedSeries(url + path, { cache: 'no-store' }, timeoutMs, (r) => r.ok || r.status === 404)

/** A relay's gateway answers at all (its status cannot be read across origins). */
export function pingRelay(address: string, timeoutMs = pingTimeoutMs): Promise<number> {
  return timedSeries(address, { cache: 'no-store', mode: 'no-cors' }, timeoutMs, () => true)
}

/** The usable node with the smallest finite ping; the earlier entry wins a tie. */
export async function pickFastestNode(nodes: NodeEntry[], ping: Ping = pingNode): Promise<NodeEntry | null> {
  const usable = nodes.filter(isUsable)
  const times = await Promise.all(usable.map((node) => ping(node.url)))
  let best: NodeEntry | null = null
  let bestTime = Number.POSITIVE_INFINITY
  times.forEach((time, i) => {
    if (Number.isFinite(time) && time < bestTime) {
      best = usable[i]!
      bestTime = time
    }
  })
  return best
}

/** Relay id -> round-trip milliseconds, for the relays with a gateway that answered. */
export async function measureRelays(relays: RelayEntry[], ping: (address: string) => Promise<number> = pingRelay): Promise<Map<string, number>> {
  const measured = relays.filter((relay) => typeof relay.gateway === 'string' && relay.gateway !== '')
  const times = await Promise.all(measured.map((relay) => ping(relay.gateway!.replace(/^ws/, 'http'))))
  const result = new Map<string, number>()
  times.forEach((time, i) => {
    if (Number.isFinite(time)) result.set(measured[i]!.id, Math.round(time))
  })
  return result
}

/** The fastest node in the region of the nearest relay, or none. */
export async function nearestRegionNode(
  nodes: NodeEntry[],
  relays: RelayEntry[],
  latencies: Map<string, number>,
  ping: Ping = pingNode,
): Promise<NodeEntry | null> {
  let nearest: RelayEntry | null = null
  let nearestTime = Number.POSITIVE_INFINITY
  for (const relay of relays) {
    const time = latencies.get(relay.id)
    if (time !== undefined && time < nearestTime) {
      nearest = relay
      nearestTime = time
    }
  }
  if (!nearest?.region) return null
  const region = nearest.region
  return pickFastestNode(nodes.filter((node) => node.region === region), ping)
}

/** The start node: the window's own node if it answers (even when not offered for automatic
 * choice), else the user's preferred node if it answers, else the fastest node. */
export async function chooseStartNode(
  nodes: NodeEntry[],
  remembered: { node: string; preferred: string },
  ping: Ping = pingNode,
): Promise<NodeEntry | null> {
  for (const name of [remembered.node, remembered.preferred]) {
    const node = name ? nodes.find((entry) => entry.name === name) : undefined
    if (node && Number.isFinite(await ping(node.url))) return node
  }
  return pickFastestNode(nodes, ping)
}

/** Where to go after repeated connection failures: nowhere while the current node answers its
 * health check, else the fastest other node. */
export async function failoverTarget(nodes: NodeEntry[], current: string, ping: Ping = pingNode): Promise<NodeEntry | null> {
  const node = nodes.find((entry) => entry.name === current)
  if (node && Number.isFinite(await ping(node.url, pingTimeoutMs, '/healthcheck'))) return null
  return pickFastestNode(nodes.filter((entry) => entry.name !== current), ping)
}

/** The node that hosts a match: the text after the first "." of its id. */
export function nodeOfMatch(matchId: string): string {
  const dot = matchId.indexOf('.')
  return dot < 0 ? '' : matchId.slice(dot + 1)
}

export function nodeLabel(node: NodeEntry | null | undefined, fallback: string, locale: string): string {
  const label = node?.label?.[locale]
  return typeof label === 'string' && label !== '' ? label : fallback
}
