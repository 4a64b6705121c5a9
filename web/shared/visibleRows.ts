// The rows of a long list that a scrolled box shows, with a margin either side, so that only those
// are drawn: moving one row of a drawn table of hundreds makes the webview lay all of them out
// again. A box that is not laid out (no height) shows every row.
import { computed, onMounted, onScopeDispose, onUpdated, ref, type Ref } from 'vue'

export interface RowRange {
  start: number
  end: number
}

/** The range of rows to draw for a box scrolled to `top` and `height` tall, rows `rowHeight` tall.
 * The range starts at an odd row unless it starts at 0, so that the one spacer row before it keeps
 * every drawn row at the position (odd or even) it has in the whole list. */
export function visibleRange(count: number, top: number, height: number, rowHeight: number, margin: number): RowRange {
  if (height <= 0 || rowHeight <= 0) return { start: 0, end: count }
  let start = Math.max(0, Math.floor(top / rowHeight) - margin)
  if (start > 0 && start % 2 === 0) start--
  const end = Math.min(count, Math.ceil((top + height) / rowHeight) + margin)
  return { start: Math.min(start, end), end }
}

/** The range to draw of the rows of `list` (the box itself when absent) in the scrolled `box`. */
export function useVisibleRows(box: Ref<HTMLElement | null>, count: () => number, rowHeight: Ref<number>, margin = 8, list?: Ref<HTMLElement | null>) {
  const top = ref(0)
  const height = ref(0)
  const measure = (): void => {
    const element = box.value
    const rows = list?.value
    // Where the list starts within the box's scrolled content.
    const offset = element && rows ? rows.getBoundingClientRect().top - element.getBoundingClientRect().top + element.scrollTop : 0
    top.value = Math.max(0, (element?.scrollTop ?? 0) - offset)
    height.value = element?.clientHeight ?? 0
  }
  const resized = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null
  let watched: HTMLElement | null = null
  onMounted(() => {
    watched = box.value
    watched?.addEventListener('scroll', measure, { passive: true })
    if (watched) resized?.observe(watched)
    measure()
  })
  onScopeDispose(() => {
    watched?.removeEventListener('scroll', measure)
    resized?.disconnect()
  })
  return computed(() => visibleRange(count(), top.value, height.value, rowHeight.value, margin))
}

/** The pitch of the rows of `list` (`selector` picks a row): a row's height plus `gap`, `initial`
 * until one is laid out. A resize observer on the first drawn row keeps it current, so a redraw of
 * the list never has to read the layout (which would lay the page out in the middle of a task). */
export function useRowPitch(list: Ref<HTMLElement | null>, selector: string, initial: number, gap = 0): Ref<number> {
  const pitch = ref(initial)
  if (typeof ResizeObserver !== 'function') return pitch
  let watched: Element | null = null
  const observer = new ResizeObserver((entries) => {
    const entry = entries.at(-1)
    const height = entry?.borderBoxSize?.[0]?.blockSize ?? entry?.target.getBoundingClientRect().height ?? 0
    if (height > 0 && Math.abs(height + gap - pitch.value) > 0.5) pitch.value = height + gap
  })
  const follow = (): void => {
    const row = list.value?.querySelector(selector) ?? null
    if (row === watched) return
    if (watched) observer.unobserve(watched)
    watched = row
    if (row) observer.observe(row)
  }
  onMounted(follow)
  onUpdated(follow)
  onScopeDispose(() => observer.disconnect())
  return pitch
}
