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

/** A refusal after which a session cannot be used again: its refresh or a call with it answered
 * 401 (revoked or expired), 403 (account banned) or 404 (account deleted), or the page found its
 * refresh token expired. */
export function isFinalRefusal(error: unknown): boolean {
  if (error instanceof Error && error.message === 'unauthorized') return true
  if (typeof error !== 'object' || error === null || typeof (error as { clone?: unknown }).clone !== 'function') return false
  const status = (error as { status?: unknown }).status
  return status === 401 || status === 403 || status === 404
}

/** Takes over the tokens that another window of the same user stored after refreshing the same
 * sign-in: the service rotates refresh tokens, so the one this window holds may be spent. */
function takeNewerStored(session: Session): boolean {
  const stored = readSessionRecord()?.session
  if (!stored || !session.user_id || stored.user_id !== session.user_id || stored.refresh_token === session.refresh_token) return false
  session.update(stored.token, stored.refresh_token)
  return true
}

/** The session with a token valid for at least another minute, refreshed when needed. The
 * refreshed tokens (the refresh token rotates) replace the stored record only while it still
 * holds the session that was refreshed: a refresh that ends after signing out, or after another
 * window stored another sign-in, must not bring its session back. */
export function ensureFreshSession(session: Session, remember: boolean, now: number = Date.now()): Promise<Session> {
  if (!session.isexpired((now + freshnessMarginMs) / 1000)) return Promise.resolve(session)
  if (session.isrefreshexpired(now / 1000)) {
    if (takeNewerStored(session)) return ensureFreshSession(session, remember, now)
    return Promise.reject(codeError('unauthorized'))
  }
  let pending = refreshing.get(session)
  if (!pending) {
    const refreshedToken = session.token
    const spentRefresh = session.refresh_token
    pending = gameClient
      .sessionRefresh(session)
      .then(
        (fresh) => {
          if (readSessionRecord()?.session.token === refreshedToken) writeSessionRecord(fresh, remember)
          return fresh
        },
        (error: unknown) => {
          // Refused because another window already spent the refresh token: go on with the
          // tokens it stored.
          if (isFinalRefusal(error) && session.refresh_token === spentRefresh && takeNewerStored(session)) {
            refreshing.delete(session)
            return ensureFreshSession(session, remember)
          }
          throw error
        },
      )
      .finally(() => {
        if (refreshing.get(session) === pending) refreshing.delete(session)
      })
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
