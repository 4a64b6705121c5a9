import { afterEach, describe, expect, it, vi } from 'vitest'
import { codeOf, onUnauthorized, toErrorCode } from '../../net/errors'

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })
const text = (status: number, body: string) => new Response(body, { status })

// Bodies as the game server sends them: {code, message, details}, module errors with a code.
describe('toErrorCode', () => {
  afterEach(() => onUnauthorized(null))

  it.each([
    ['a module error code in the message', json(400, { code: 3, message: 'room_full', details: [] }), 'call', 'room_full'],
    ['a code under error.code', json(400, { error: { code: 'stale_revision' } }), 'call', 'stale_revision'],
    ['a code as error', json(400, { error: 'not_in_room' }), 'call', 'not_in_room'],
    ['409 whose message says it exists', json(409, { code: 6, message: 'Account already exists.', details: [] }), 'call', 'name_unavailable'],
    ['409 of another text', json(409, { code: 6, message: 'Username is already in use.', details: [] }), 'call', 'request_failed'],
    ['wrong password at sign-in', json(401, { code: 16, message: 'Invalid credentials.', details: [] }), 'auth', 'invalid_credentials'],
    ['any JSON 401 at sign-in', json(401, { code: 16, message: 'Server key invalid', details: [] }), 'auth', 'invalid_credentials'],
    ['a 401 without JSON at sign-in', text(401, 'no'), 'auth', 'unauthorized'],
    ['a revoked session on another call', json(401, { code: 16, message: 'Auth token invalid', details: [] }), 'call', 'unauthorized'],
    ['the credentials text elsewhere with another status', json(400, { code: 3, message: 'Invalid credentials.' }), 'auth', 'invalid_credentials'],
    ['429', json(429, { code: 8, message: 'Too many requests', details: [] }), 'call', 'rate_limited'],
    ['500 without a body', text(500, ''), 'call', 'service_unavailable'],
    ['503 from a proxy page', text(503, '<html>down</html>'), 'call', 'service_unavailable'],
    ['404 of an unknown procedure', json(404, { code: 5, message: 'RPC function not found', details: [] }), 'call', 'request_failed'],
    ['a network failure of fetch', new TypeError('Failed to fetch'), 'call', 'network_error'],
    ["the client's time-out text", 'Request timed out.', 'call', 'request_failed'],
    ['a page code as an error', new Error('invalid_token'), 'call', 'invalid_token'],
    ['a socket error about a missing match', { code: 4, message: 'Match not found' }, 'call', 'room_unavailable'],
    ['an invalid match id', new Error('Invalid match ID'), 'call', 'room_unavailable'],
    ['an error of no known kind', new Error('Something broke'), 'call', 'request_failed'],
    ['nothing at all', undefined, 'call', 'request_failed'],
  ] as const)('%s', async (_name, error, context, code) => {
    expect(await toErrorCode(error, context)).toBe(code)
  })

  it('reads a copy of the body, so the response stays readable', async () => {
    const response = json(400, { message: 'room_full' })
    expect(await toErrorCode(response)).toBe('room_full')
    expect(await response.json()).toEqual({ message: 'room_full' })
  })

  it('falls back to the status when the body was read already', async () => {
    const response = json(429, { message: 'room_full' })
    await response.text()
    expect(await toErrorCode(response)).toBe('rate_limited')
  })

  it('reports a 401 outside sign-in as a lost session, and a sign-in 401 not', async () => {
    const lost = vi.fn()
    onUnauthorized(lost)
    await toErrorCode(json(401, { code: 16, message: 'Invalid credentials.' }), 'auth')
    expect(lost).not.toHaveBeenCalled()
    await toErrorCode(json(401, { code: 16, message: 'Auth token invalid' }))
    expect(lost).toHaveBeenCalledTimes(1)
  })

  it('takes a code raised by the page as it stands', async () => {
    expect(await codeOf(new Error('engine_running'))).toBe('engine_running')
    expect(await codeOf(new Error('Engine Running'))).toBe('request_failed')
  })
})
