import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, ref } from 'vue'
import { useFrameValue } from '../../shared/frameValue'

describe('useFrameValue', () => {
  let frames: Array<() => void>

  beforeEach(() => {
    frames = []
    vi.stubGlobal('requestAnimationFrame', (step: () => void) => frames.push(step))
    vi.stubGlobal('cancelAnimationFrame', (handle: number) => {
      frames[handle - 1] = () => undefined
    })
  })
  afterEach(() => vi.unstubAllGlobals())

  const paint = () => {
    for (const step of frames.splice(0)) step()
  }

  it('computes at once, then once in the frame after a burst of changes', () => {
    const source = ref(1)
    const compute = vi.fn(() => source.value * 10)
    const scope = effectScope()
    const value = scope.run(() => useFrameValue(compute))!
    expect([value.value, compute.mock.calls.length]).toEqual([10, 1])
    for (let n = 2; n <= 50; n++) source.value = n
    expect([value.value, compute.mock.calls.length, frames.length]).toEqual([10, 1, 1])
    paint()
    expect([value.value, compute.mock.calls.length]).toEqual([500, 2])
    paint()
    expect(compute.mock.calls.length).toBe(2)
    scope.stop()
  })

  it('stops with its scope: a frame already asked for does nothing, later changes ask for none', () => {
    const source = ref(1)
    const compute = vi.fn(() => source.value)
    const scope = effectScope()
    const value = scope.run(() => useFrameValue(compute))!
    source.value = 2
    scope.stop()
    paint()
    source.value = 3
    expect([value.value, compute.mock.calls.length, frames.length]).toEqual([1, 1, 0])
  })
})
