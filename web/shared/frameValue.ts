// A value worked out at most once per painted frame: a change of what it reads only marks it for
// the next frame, so a burst of changes costs one computation and one render of what shows it.
import { onScopeDispose, ReactiveEffect, shallowRef, type ShallowRef } from 'vue'

const nextFrame = (step: () => void): number =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(step) : (setTimeout(step, 16) as unknown as number)

const cancelFrame = (handle: number): void => {
  if (typeof cancelAnimationFrame === 'function') cancelAnimationFrame(handle)
  else clearTimeout(handle)
}

/** Computes now, then again in the frame after any change of what `compute` read. Stops with the
 * scope that made it (a component's, for instance). */
export function useFrameValue<T>(compute: () => T): Readonly<ShallowRef<T>> {
  let frame: number | null = null
  const reader = new ReactiveEffect(compute)
  const value = shallowRef(reader.run())
  reader.scheduler = () => {
    frame ??= nextFrame(() => {
      frame = null
      value.value = reader.run()
    })
  }
  onScopeDispose(() => {
    if (frame !== null) cancelFrame(frame)
    reader.stop()
  })
  return value
}
