// The server module's own HTTP routes on the current node, and downloads from it. Addresses are
// built with the URL parser and must stay on the node's origin; every request has a time limit,
// so a server that stops answering cannot hold the page.
import { serverBaseUrl } from './endpoint'
import { codeError } from './errors'
import type { ServerConfig } from './serverConfig'

export const fetchTimeoutMs = 10000
/** A download fails when no bytes arrive for this long. */
export const downloadStallMs = 15000

/** The address of a path on the current node; refuses anything that leaves the node's origin. */
export function nodeUrl(path: string, base: string = serverBaseUrl): URL {
  const origin = new URL(base).origin
  let url: URL
  try {
    url = new URL(path, `${origin}/`)
  } catch {
    throw codeError('invalid_request')
  }
  if (url.origin !== origin) throw codeError('invalid_request')
  return url
}

/** A fetch that gives up after `ms`: it fails with `request_timeout`. The caller's own signal
 * still aborts it. */
async function fetchWithin(url: URL, init: RequestInit, ms: number): Promise<Response> {
  const controller = new AbortController()
  const outer = init.signal
  const forward = (): void => controller.abort(outer?.reason)
  if (outer?.aborted) forward()
  outer?.addEventListener('abort', forward, { once: true })
  let timedOut = false
  const timer = setTimeout(() => {
    timedOut = true
    controller.abort()
  }, ms)
  try {
    return await fetch(url, { ...init, signal: controller.signal })
  } catch (error) {
    if (timedOut) throw codeError('request_timeout')
    throw error
  } finally {
    clearTimeout(timer)
    outer?.removeEventListener('abort', forward)
  }
}

/** The parsed JSON answer of a request to the current node. A non-2xx answer is thrown as the
 * response itself. */
export async function fetchJson<T = unknown>(path: string, options: RequestInit = {}, timeoutMs = fetchTimeoutMs): Promise<T> {
  const url = nodeUrl(path)
  const response = await fetchWithin(url, { ...options, headers: { 'Content-Type': 'application/json' } }, timeoutMs)
  if (!response.ok) throw response
  return (await response.json()) as T
}

/** A GET of a node path read as a stream; `onBytes` hears the count received so far. A stream
 * that runs past `maxBytes` is cancelled and fails with `request_failed`. */
export async function downloadWithProgress(
  path: string,
  onBytes: (received: number) => void,
  stallMs = downloadStallMs,
  maxBytes = Number.POSITIVE_INFINITY,
): Promise<Uint8Array> {
  const url = nodeUrl(path)
  const controller = new AbortController()
  let timedOut = false
  let timer: ReturnType<typeof setTimeout> | undefined
  const arm = (): void => {
    clearTimeout(timer)
    timer = setTimeout(() => {
      timedOut = true
      controller.abort()
    }, stallMs)
  }
  arm()
  try {
    const response = await fetch(url, { signal: controller.signal })
    if (!response.ok || !response.body) throw response
    const reader = response.body.getReader()
    const pieces: Uint8Array[] = []
    let received = 0
    for (;;) {
      arm()
      const { done, value } = await reader.read()
      if (done) break
      received += value.byteLength
      if (received > maxBytes) {
        await reader.cancel().catch(() => undefined)
        throw codeError('request_failed')
      }
      pieces.push(value)
      onBytes(received)
    }
    const all = new Uint8Array(received)
    let at = 0
    for (const piece of pieces) {
      all.set(piece, at)
      at += piece.byteLength
    }
    return all
  } catch (error) {
    if (timedOut) throw codeError('request_timeout')
    throw error
  } finally {
    clearTimeout(timer)
  }
}

const post = (body: object): RequestInit => ({ method: 'POST', body: JSON.stringify(body) })

export const restApi = {
  config: () => fetchJson<ServerConfig>('/qelm/config'),
  stats: () => fetchJson<Record<string, unknown>>('/qelm/stats'),
  leaderboard: (queue: string, season = 0, offset = 0) =>
    fetchJson<Record<string, unknown>>(`/qelm/leaderboard?queue=${encodeURIComponent(queue)}&season=${season}&offset=${offset}`),
  resetRequest: (email: string) => fetchJson('/qelm/auth/reset_request', post({ email })),
  resetConfirm: (token: string, password: string) => fetchJson('/qelm/auth/reset_confirm', post({ token, password })),
  mapThumb: (sha256: string) => nodeUrl(`/qelm/maps/thumb?sha256=${encodeURIComponent(sha256)}&cors=1`).href,
  githubStart: (mode: string) => nodeUrl(`/qelm/auth/github/start?mode=${encodeURIComponent(mode)}`).href,
}
