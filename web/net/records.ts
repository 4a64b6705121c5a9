// The stored sign-in and its freshness, and the realtime socket of the current client.
import { Session, type Socket } from '@heroiclabs/nakama-js'
import { gameClient, serverEndpoint } from './endpoint'
import { codeError } from './errors'
import { readText, removeKey, storageKeys, writeText, type StorageKind } from './webStorage'

/** The stored sign-in: {token, refresh, remember} under `qelm.session`, in local storage when
 * remembered, else in session storage. */
export interface SessionRecord {
  token: string
  refresh: string
  remember: boolean
}

/** A token must still be valid this long from now to be used without a refresh. */
export const freshnessMarginMs = 60000

function parseRecord(text: string | null): SessionRecord | null {
  if (text === null) return null
  try {
    const value = JSON.parse(text) as Partial<SessionRecord> | null
    if (!value || typeof value.token !== 'string' || typeof value.refresh !== 'string' || !value.token) return null
    return { token: value.token, refresh: value.refresh, remember: value.remember === true }
  } catch {
    return null
  }
}

export function writeSessionRecord(session: Session, remember: boolean): void {
  const record: SessionRecord = { token: session.token, refresh: session.refresh_token, remember }
  const [keep, drop]: StorageKind[] = remember ? ['local', 'session'] : ['session', 'local']
  writeText(keep, storageKeys.session, JSON.stringify(record))
  removeKey(drop, storageKeys.session)
}

/** The stored record with its session rebuilt from the tokens, or none. */
export function readSessionRecord(): { session: Session; remember: boolean } | null {
  for (const kind of ['local', 'session'] as const) {
    const record = parseRecord(readText(kind, storageKeys.session))
    if (!record) continue
    try {
      return { session: Session.restore(record.token, record.refresh), remember: record.remember }
    } catch {
      continue
    }
  }
  return null
}

export function clearSessionRecord(): void {
  removeKey('local', storageKeys.session)
  removeKey('session', storageKeys.session)
}

/** The user id inside a stored record's text; empty when absent or unreadable. */
export function recordUserId(text: string | null): string {
  const record = parseRecord(text)
  if (!record) return ''
  try {
    return Session.restore(record.token, record.refresh).user_id ?? ''
  } catch {
    return ''
  }
}

// One refresh in flight per session: callers that find the token stale at the same time wait
// for the same answer instead of each spending the refresh token.
const refreshing = new WeakMap<Session, Promise<Session>>()

/** The session with a token valid for at least another minute, refreshed when needed. The
 * refreshed tokens replace the stored record only while it still holds the session that was
 * refreshed: a refresh that ends after signing out, or after another window stored another
 * sign-in, must not bring its session back. */
export function ensureFreshSession(session: Session, remember: boolean, now: number = Date.now()): Promise<Session> {
  if (!session.isexpired((now + freshnessMarginMs) / 1000)) return Promise.resolve(session)
  if (session.isrefreshexpired(now / 1000)) return Promise.reject(codeError('unauthorized'))
  let pending = refreshing.get(session)
  if (!pending) {
    const refreshedToken = session.token
    pending = gameClient
      .sessionRefresh(session)
      .then((fresh) => {
        if (readSessionRecord()?.session.token === refreshedToken) writeSessionRecord(fresh, remember)
        return fresh
      })
      .finally(() => refreshing.delete(session))
    refreshing.set(session, pending)
  }
  return pending
}

/** A realtime socket of the current client, with TLS as the current endpoint. */
export function createGameSocket(): Socket {
  return gameClient.createSocket(serverEndpoint.ssl, false)
}

/** Closes a socket without its disconnect callback, also while it is still connecting: the
 * library's own quiet close only works on an open socket, and its close event still arrives. */
export function closeQuietly(socket: Socket): void {
  const noop = (): void => undefined
  socket.ondisconnect = noop
  socket.onerror = noop
  try {
    const adapter = (socket as unknown as { adapter?: { close(): void; _socket?: unknown } }).adapter
    if (adapter) {
      if (adapter._socket) adapter.close()
    } else {
      socket.disconnect(false)
    }
  } catch {
    // already closed
  }
}
