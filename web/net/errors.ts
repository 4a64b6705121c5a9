// Error codes: every failure the page shows is a lower-snake code whose text lives in the
// `errors` group of the text tables. `toErrorCode` turns what the client library, fetch or the
// service throw into one.

/** A lower-case letter, then 2 to 40 lower-case letters, digits or underscores. */
export type ErrorCode = string

export const errorCodePattern = /^[a-z][a-z0-9_]{2,40}$/

export function isErrorCode(value: unknown): value is ErrorCode {
  return typeof value === 'string' && errorCodePattern.test(value)
}

/** Where the failure came from: the sign-in calls answer 401 for a wrong password. */
export type ErrorContext = 'call' | 'auth'

interface HttpResponseLike {
  status: number
  clone(): { json(): Promise<unknown> }
}

function isResponse(error: unknown): error is HttpResponseLike {
  if (typeof error !== 'object' || error === null) return false
  const candidate = error as Partial<HttpResponseLike>
  return typeof candidate.status === 'number' && typeof candidate.clone === 'function'
}

/** The HTTP status of a failure that is a response, else null. */
export function httpStatusOf(error: unknown): number | null {
  return isResponse(error) ? error.status : null
}

async function readBody(response: HttpResponseLike): Promise<{ ok: true; body: unknown } | { ok: false }> {
  try {
    return { ok: true, body: await response.clone().json() }
  } catch {
    return { ok: false }
  }
}

/** The service's message: `message`, else `error.code`, else `error`. */
function messageOf(body: unknown): unknown {
  if (typeof body !== 'object' || body === null) return undefined
  const record = body as Record<string, unknown>
  if (record.message !== undefined) return record.message
  const inner = record.error
  if (typeof inner === 'object' && inner !== null && (inner as Record<string, unknown>).code !== undefined) {
    return (inner as Record<string, unknown>).code
  }
  return inner
}

let unauthorizedHandler: (() => void) | null = null

/** Called when a call outside sign-in is refused with 401: the session is no longer valid. */
export function onUnauthorized(handler: (() => void) | null): void {
  unauthorizedHandler = handler
}

function unauthorized(): ErrorCode {
  unauthorizedHandler?.()
  return 'unauthorized'
}

/** Sign-in refusals that the game server answers itself, with its own texts, where the
 * service's module leaves them to it. */
const serverSignInTexts: ReadonlyArray<[status: number, text: string, code: ErrorCode]> = [
  [404, 'user account not found', 'invalid_credentials'],
  [409, 'username is already in use', 'name_unavailable'],
  [400, 'email address and password is required', 'missing_credentials'],
  [400, 'password must be at least', 'invalid_password'],
  [400, 'invalid email address', 'invalid_email'],
  [400, 'username invalid', 'invalid_username'],
]

function serverSignInCode(status: number, message: string): ErrorCode | null {
  const lower = message.toLowerCase()
  return serverSignInTexts.find(([s, text]) => s === status && lower.includes(text))?.[2] ?? null
}

async function fromResponse(response: HttpResponseLike, context: ErrorContext): Promise<ErrorCode> {
  const read = await readBody(response)
  if (read.ok) {
    const m = messageOf(read.body)
    if (isErrorCode(m)) return m
    if (response.status === 409 && typeof m === 'string' && m.includes('exists')) return 'name_unavailable'
    const credentialText = typeof m === 'string' && m.toLowerCase().includes('invalid credentials')
    // A revoked or expired session is also refused with 401; only the sign-in calls mean a
    // wrong name or password by it.
    if (context === 'auth' && (response.status === 401 || credentialText)) return 'invalid_credentials'
    if (context === 'auth' && typeof m === 'string') {
      const code = serverSignInCode(response.status, m)
      if (code) return code
    }
  }
  if (context === 'auth' && response.status === 403) return 'forbidden'
  if (response.status === 401) return context === 'auth' ? 'unauthorized' : unauthorized()
  if (response.status === 429) return 'rate_limited'
  if (response.status >= 500) return 'service_unavailable'
  return 'request_failed'
}

/** The error code of a failure; the first rule that matches wins. */
export async function toErrorCode(error: unknown, context: ErrorContext = 'call'): Promise<ErrorCode> {
  if (isResponse(error)) return fromResponse(error, context)
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    const message = (error as { message: string }).message
    if (errorCodePattern.test(message)) return message
    const lower = message.toLowerCase()
    if (lower.includes('match') && (lower.includes('not found') || lower.includes('invalid'))) return 'room_unavailable'
  }
  if (error instanceof TypeError) return 'network_error'
  return 'request_failed'
}

/** A code the page raised itself (an error whose message is only lower-case letters and
 * underscores), else `toErrorCode` of the failure. */
export async function codeOf(error: unknown, context: ErrorContext = 'call'): Promise<ErrorCode> {
  if (error instanceof Error && /^[a-z_]+$/.test(error.message)) return error.message
  return toErrorCode(error, context)
}

/** An error carrying a code, for failures the page raises itself. */
export function codeError(code: ErrorCode): Error {
  return new Error(code)
}
