import { afterEach, describe, expect, it, vi } from 'vitest'
import { relayCredentials } from '../../game/run/relay'
import { withRetry } from '../../game/run/retry'

describe('relayCredentials', () => {
  const full = { service_url: 'https://relay.example/r', token: 'abc', match_id: 'm1' }
  it.each([
    ['a complete section', '[Settings]\nA=1\n[Relay]\nServiceUrl=https://relay.example/r\nToken=abc\nMatchId=m1\n', full],
    ['CR LF lines', '[Settings]\r\nA=1\r\n[Relay]\r\nServiceUrl= https://relay.example/r \r\nToken=abc\r\nMatchId=m1\r\n', full],
    ['[Relay] first', '[Relay]\nServiceUrl=https://relay.example/r\nToken=abc\nMatchId=m1\n[Settings]\nToken=other\n', full],
    ['an empty Token', '[Relay]\nServiceUrl=https://relay.example/r\nToken=\nMatchId=m1\n', null],
    ['the first of two keys', '[Relay]\nServiceUrl=https://relay.example/r\nToken=abc\nToken=later\nMatchId=m1', full],
    ['a blank before "="', '[Relay]\nServiceUrl=https://relay.example/r\nToken =abc\nMatchId=m1\n', null],
    ['lower-case keys', '[Relay]\nserviceurl=https://relay.example/r\ntoken=abc\nmatchid=m1\n', null],
    ['no section', '[Settings]\nToken=abc\n', null],
    ['a section named [RelayX] only', '[RelayX]\nServiceUrl=u\nToken=abc\nMatchId=m1\n', null],
  ])('%s', (_name, ini, expected) => {
    expect(relayCredentials(ini)).toEqual(expected)
  })
})

describe('withRetry', () => {
  afterEach(() => vi.useRealTimers())

  const response = (status: number, message = '') =>
    ({ status, clone: () => ({ json: async () => ({ message }) }) }) as unknown

  it.each([
    ['a network error, then success', [new TypeError('Failed to fetch')], 2, 'ok'],
    ['three busy answers', [response(503), response(503), response(503)], 3, 'service_unavailable'],
    ['rate limiting twice, then success', [response(429), response(429)], 3, 'ok'],
    ['a code of the service', [response(400, 'room_unavailable')], 1, 'room_unavailable'],
    ['an error the page raised', [new Error('not_in_game')], 1, 'not_in_game'],
  ])('%s', async (_name, failures, calls, outcome) => {
    vi.useFakeTimers()
    const left = [...failures]
    const call = vi.fn(async () => {
      if (left.length > 0) throw left.shift()
      return 'ok'
    })
    const result = withRetry(call).then(
      (value) => value,
      (error: Error) => error.message,
    )
    await vi.advanceTimersByTimeAsync(999)
    expect(call.mock.calls.length).toBe(1)
    await vi.advanceTimersByTimeAsync(4001)
    expect(await result).toBe(outcome)
    expect(call.mock.calls.length).toBe(calls)
  })
})
