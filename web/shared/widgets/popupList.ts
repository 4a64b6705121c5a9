import { computed, nextTick, onBeforeUnmount, ref, toValue, type MaybeRefOrGetter, type Ref } from 'vue'

export interface PopupItem {
  label: string
  disabled?: boolean
}

export interface RectLike {
  top: number
  bottom: number
  left: number
  width: number
}

export interface PopupPlacement {
  upward: boolean
  left: number
  /** Distance from the window's top (opening down) or bottom (opening up). */
  offset: number
  maxHeight: number
  minWidth: number
}

const gap = 4
const margin = 8
const minHeight = 80

/**
 * Where the list goes: below the trigger, or above it when its content does not fit
 * below and there is more room above; never shorter than 80 pixels, and kept 8 pixels
 * from both window edges sideways.
 */
export function placePopup(
  trigger: RectLike,
  content: { height: number; width: number },
  view: { width: number; height: number },
): PopupPlacement {
  const below = view.height - trigger.bottom - gap - margin
  const above = trigger.top - gap - margin
  const upward = content.height > below && above > below
  const maxHeight = Math.max(minHeight, upward ? above : below)
  const width = Math.max(trigger.width, content.width)
  let left = Math.min(trigger.left, view.width - margin - width)
  left = Math.max(margin, left)
  const offset = upward ? view.height - trigger.top + gap : trigger.bottom + gap
  return { upward, left, offset, maxHeight, minWidth: trigger.width }
}

export interface PopupList {
  open: Ref<boolean>
  active: Ref<number>
  style: Readonly<Ref<Record<string, string>>>
  show: () => void
  hide: () => void
  choose: (index: number) => void
  onKey: (event: KeyboardEvent) => void
  toggle: () => void
}

const typeAheadPause = 500

/** The group name to show above the item at `index`: where a group starts, and nowhere else. */
export function groupHeadingAt(items: readonly { group?: string }[], index: number): string | undefined {
  const group = items[index]?.group
  return group && group !== items[index - 1]?.group ? group : undefined
}

/**
 * The list model behind selects and action menus. A select's trigger keeps the focus and names
 * the active option; with `focusPanel` (a menu) the focus moves into the open panel, which names
 * the active item, and comes back to the trigger when the panel closes.
 */
export function usePopupList<T extends PopupItem>(
  trigger: Ref<HTMLElement | null | undefined>,
  panel: Ref<HTMLElement | null | undefined>,
  items: MaybeRefOrGetter<readonly T[]>,
  onChoose: (item: T, index: number) => void,
  initialIndex?: MaybeRefOrGetter<number | undefined>,
  focusPanel = false,
): PopupList {
  const open = ref(false)
  const active = ref(-1)
  const placement = ref<PopupPlacement | null>(null)
  let typed = ''
  let typedAt = 0

  const list = () => toValue(items)
  const enabled = (index: number) => {
    const item = list()[index]
    return item !== undefined && !item.disabled
  }

  function firstEnabled(): number {
    return list().findIndex((item) => !item.disabled)
  }

  function lastEnabled(): number {
    const all = list()
    for (let i = all.length - 1; i >= 0; i--) if (!all[i]!.disabled) return i
    return -1
  }

  function step(direction: 1 | -1): number {
    const count = list().length
    if (count === 0) return -1
    let index = active.value
    for (let n = 0; n < count; n++) {
      index = (index + direction + count) % count
      if (index < 0) index = count - 1
      if (enabled(index)) return index
    }
    return active.value
  }

  function setActive(index: number): void {
    if (index < 0) return
    active.value = index
    void nextTick(() => {
      const element = panel.value?.querySelectorAll<HTMLElement>('[data-index]')[index]
      element?.scrollIntoView?.({ block: 'nearest' })
    })
  }

  const style = computed<Record<string, string>>(() => {
    const place = placement.value
    if (!place) return { position: 'fixed', visibility: 'hidden', left: '0px', top: '0px' }
    const placed: Record<string, string> = {
      position: 'fixed',
      left: `${place.left}px`,
      [place.upward ? 'bottom' : 'top']: `${place.offset}px`,
      maxHeight: `${place.maxHeight}px`,
      minWidth: `${place.minWidth}px`,
    }
    return placed
  })

  function position(): void {
    const triggerEl = trigger.value
    const panelEl = panel.value
    if (!triggerEl || !panelEl) return
    placement.value = placePopup(
      triggerEl.getBoundingClientRect(),
      { height: panelEl.scrollHeight, width: panelEl.scrollWidth },
      { width: window.innerWidth, height: window.innerHeight },
    )
  }

  function onPointerDown(event: Event): void {
    const target = event.target as Node | null
    if (target && (trigger.value?.contains(target) || panel.value?.contains(target))) return
    hide()
  }

  function onScroll(event: Event): void {
    const target = event.target as Node | null
    if (target && target instanceof Node && panel.value?.contains(target)) return
    hide()
  }

  function listen(on: boolean): void {
    const method = on ? 'addEventListener' : 'removeEventListener'
    document[method]('pointerdown', onPointerDown, true)
    window[method]('scroll', onScroll, true)
    window[method]('resize', hide)
  }

  function show(): void {
    if (open.value || list().length === 0) return
    const initial = toValue(initialIndex)
    active.value = initial !== undefined && initial >= 0 && enabled(initial) ? initial : firstEnabled()
    placement.value = null
    open.value = true
    listen(true)
    void nextTick(() => {
      if (!open.value) return
      position()
      setActive(active.value)
      // Once placed: the panel cannot take the focus while it is still invisible.
      if (focusPanel) void nextTick(() => open.value && panel.value?.focus({ preventScroll: true }))
    })
  }

  function hide(): void {
    if (!open.value) return
    const focused = document.activeElement
    if (focusPanel && focused && panel.value?.contains(focused)) trigger.value?.focus({ preventScroll: true })
    open.value = false
    placement.value = null
    listen(false)
  }

  function toggle(): void {
    if (open.value) hide()
    else show()
  }

  function choose(index: number): void {
    const item = list()[index]
    if (item === undefined || item.disabled) return
    hide()
    onChoose(item, index)
  }

  function typeAhead(char: string): void {
    const now = Date.now()
    typed = now - typedAt > typeAheadPause ? char : typed + char
    typedAt = now
    const all = list()
    const count = all.length
    if (count === 0) return
    // A single character starts at the item after the active one, so that the same letter
    // typed again after a pause steps through the items with that initial; a longer search
    // text starts at the active item itself.
    const search = typed.toLowerCase()
    const begin = search.length === 1 ? active.value + 1 : Math.max(active.value, 0)
    for (let n = 0; n < count; n++) {
      const index = (((begin + n) % count) + count) % count
      const item = all[index]!
      if (!item.disabled && item.label.toLowerCase().startsWith(search)) {
        setActive(index)
        return
      }
    }
  }

  function onKey(event: KeyboardEvent): void {
    if (event.ctrlKey || event.metaKey || event.altKey) return
    const key = event.key
    let handled = true
    if (!open.value) {
      if (key === 'ArrowDown' || key === 'ArrowUp' || key === 'Enter' || key === ' ') show()
      else handled = false
    } else if (key === 'ArrowDown') setActive(step(1))
    else if (key === 'ArrowUp') setActive(step(-1))
    else if (key === 'Home') setActive(firstEnabled())
    else if (key === 'End') setActive(lastEnabled())
    else if (key === 'Enter' || key === ' ') choose(active.value)
    else if (key === 'Escape') hide()
    else if (key === 'Tab') {
      hide()
      handled = false
    } else if (key.length === 1) typeAhead(key)
    else handled = false
    if (handled) {
      event.preventDefault()
      event.stopPropagation()
    }
  }

  onBeforeUnmount(() => {
    if (open.value) listen(false)
  })

  return { open, active, style, show, hide, choose, onKey, toggle }
}
