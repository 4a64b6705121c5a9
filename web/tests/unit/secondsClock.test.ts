import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { useSecondsClock } from '../../shared/secondsClock'

describe('useSecondsClock', () => {
  let visibility: DocumentVisibilityState
  beforeEach(() => {
    vi.useFakeTimers({ now: new Date('2026-12-18T10:00:00Z') })
    visibility = 'visible'
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility)
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  const setVisibility = async (state: DocumentVisibilityState) => {
    visibility = state
    document.dispatchEvent(new Event('visibilitychange'))
    await nextTick()
  }
  const seconds = (clock: { value: Date }) => clock.value.getTime() / 1000 - Date.parse('2026-12-18T10:00:00Z') / 1000

  it('ticks each second only while its text is shown and the page is visible', async () => {
    const shown = ref(false)
    const scope = effectScope()
    const clock = scope.run(() => useSecondsClock(() => shown.value))!
    // Nothing shown: no timer at all, the clock stands.
    expect(vi.getTimerCount()).toBe(0)
    await vi.advanceTimersByTimeAsync(5000)
    expect(seconds(clock)).toBe(0)

    // Shown: the time is read at once, then each second.
    shown.value = true
    await nextTick()
    expect(seconds(clock)).toBe(5)
    await vi.advanceTimersByTimeAsync(3000)
    expect(seconds(clock)).toBe(8)

    // A hidden window pauses it; visible again, it reads the time at once.
    await setVisibility('hidden')
    expect(vi.getTimerCount()).toBe(0)
    await vi.advanceTimersByTimeAsync(10000)
    expect(seconds(clock)).toBe(8)
    await setVisibility('visible')
    expect(seconds(clock)).toBe(18)
    await vi.advanceTimersByTimeAsync(1000)
    expect(seconds(clock)).toBe(19)

    // No longer shown: it stops again; with its scope, for good.
    shown.value = false
    await nextTick()
    expect(vi.getTimerCount()).toBe(0)
    shown.value = true
    await nextTick()
    scope.stop()
    expect(vi.getTimerCount()).toBe(0)
  })
})
