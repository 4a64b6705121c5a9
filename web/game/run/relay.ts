// The relay service of relay games: its credentials, the keep-alive while the engine runs and
// the finish report. Every failure of a relay call is ignored.
import { randomUuid } from '../../net/ids'
import type { RunReport } from './engine'

export interface RelayCredentials {
  service_url: string
  token: string
  match_id: string
}

export const relayTimeoutMs = 5000
export const keepAliveMs = 150000
/** The largest exactly representable integer: no event is newer. */
const lastEvent = '9007199254740991'

function keyValue(section: string, key: string): string {
  const line = section.split('\n').find((entry) => entry.startsWith(`${key}=`))
  return line === undefined ? '' : line.slice(key.length + 1).trim()
}

/** The credentials of a spawn description's `[Relay]` section, when all three are given. */
export function relayCredentials(spawnIni: string): RelayCredentials | null {
  const pieces = spawnIni.split(/\n(?=\[)/)
  const section = pieces.find((piece) => piece.startsWith('[Relay]'))
  if (section === undefined) return null
  const credentials = {
    service_url: keyValue(section, 'ServiceUrl'),
    token: keyValue(section, 'Token'),
    match_id: keyValue(section, 'MatchId'),
  }
  return credentials.service_url && credentials.token && credentials.match_id ? credentials : null
}

function relayUrl(credentials: RelayCredentials, path: string): string {
  // Trailing slashes go by a walk from the end: a pattern would retry every run of slashes.
  const base = credentials.service_url
  let end = base.length
  while (end > 0 && base[end - 1] === '/') end--
  return `${base.slice(0, end)}${path}`
}

async function relayRequest(credentials: RelayCredentials, path: string, init: RequestInit): Promise<void> {
  try {
    await fetch(relayUrl(credentials, path), {
      ...init,
      headers: { ...init.headers, Authorization: `Bearer ${credentials.token}` },
      signal: AbortSignal.timeout(relayTimeoutMs),
    })
  } catch {
    // ignored: the relay learns of the end by its own time-out
  }
}

/** The finish report; without a report only the match id goes out. */
export function sendRelayFinish(credentials: RelayCredentials, report?: Partial<RunReport> & { opponents_left?: number }): Promise<void> {
  const payload: Record<string, unknown> = { match_id: credentials.match_id }
  if (report?.result !== undefined) payload.result = report.result
  if (report?.opponents_left !== undefined) payload.opponents_left = report.opponents_left
  return relayRequest(credentials, '/v1/commands', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ request_id: randomUuid(), operation: 'finish', payload }),
  })
}

/** Starts the keep-alive (first request one interval after the start); gives its stop. */
export function startKeepAlive(credentials: RelayCredentials): () => void {
  const timer = setInterval(() => void relayRequest(credentials, `/v1/events?after=${lastEvent}`, { method: 'GET' }), keepAliveMs)
  return () => clearInterval(timer)
}
