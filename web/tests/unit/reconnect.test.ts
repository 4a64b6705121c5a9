import { describe, expect, it } from 'vitest'
import { reconnectDelay } from '../../net/reconnect'

describe('reconnectDelay', () => {
  it.each([
    // attempt, shortest, longest
    [0, 500, 1000],
    [1, 1000, 2000],
    [2, 2000, 4000],
    [3, 4000, 8000],
    [4, 8000, 16000],
    [5, 15000, 30000],
    [6, 15000, 30000],
    [40, 15000, 30000],
  ])('attempt %i waits %i to %i ms', (n, low, high) => {
    expect(reconnectDelay(n, 0)).toBe(low)
    expect(reconnectDelay(n, 0.9999999)).toBe(high)
    expect(reconnectDelay(n, 0.5)).toBe((low + high) / 2)
  })

  it('rounds to whole milliseconds, halves up', () => {
    expect(reconnectDelay(0, 0.001)).toBe(501) // 500.5
    expect(reconnectDelay(0, 0.0009)).toBe(500) // 500.45
  })
})
