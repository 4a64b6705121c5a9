// The focus rules every modal dialog follows: it takes the focus when it opens, keeps Tab and
// Shift+Tab inside, closes on Escape, and gives the focus back when it closes. Only the topmost
// dialog (the last modal one in the document) handles keys.
import { onBeforeUnmount, onMounted, type Ref } from 'vue'
import { getTabIndex } from 'tabbable'
import { initialFocus, tabOrder } from './focusables'

function isTopmost(dialog: HTMLElement): boolean {
  const all = document.querySelectorAll('[role="dialog"][aria-modal="true"]')
  return all.length > 0 && all[all.length - 1] === dialog
}

/**
 * The element Tab (or Shift+Tab) moves to from the focused one, wrapping around. From an element
 * that is no stop itself (a scrolled panel, a tabindex of -1) the browser goes on from its place
 * in the document among the stops of tab index 0.
 */
function nextFocus(items: HTMLElement[], backwards: boolean): HTMLElement | undefined {
  const active = document.activeElement
  const index = items.indexOf(active as HTMLElement)
  if (index < 0 && active && active !== document.body) {
    const after = items.findIndex(
      (item) => getTabIndex(item) === 0 && (active.compareDocumentPosition(item) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
    )
    if (after < 0) return backwards ? items.at(-1) : items[0]
    return backwards ? items.at(after - 1) : items[after]
  }
  if (backwards) return items[index <= 0 ? items.length - 1 : index - 1]
  return items[index < 0 || index >= items.length - 1 ? 0 : index + 1]
}

export function useDialogFocus(dialog: Ref<HTMLElement | null>, onEscape: () => void): void {
  let returnFocus: Element | null = null

  function onKeydown(event: KeyboardEvent): void {
    const element = dialog.value
    if (!element || !isTopmost(element)) return
    if (event.key === 'Escape') {
      event.preventDefault()
      onEscape()
      return
    }
    if (event.key !== 'Tab') return
    event.preventDefault()
    nextFocus(tabOrder(element), event.shiftKey)?.focus()
  }

  onMounted(() => {
    returnFocus = document.activeElement
    document.addEventListener('keydown', onKeydown)
    if (dialog.value) initialFocus(dialog.value)?.focus()
  })

  onBeforeUnmount(() => {
    document.removeEventListener('keydown', onKeydown)
    if (returnFocus instanceof HTMLElement && document.contains(returnFocus)) returnFocus.focus()
  })
}
