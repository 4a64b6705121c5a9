// The focus rules every modal dialog follows: it takes the focus when it opens, keeps Tab and
// Shift+Tab inside, closes on Escape, and gives the focus back when it closes. Only the topmost
// dialog (the last modal one in the document) handles keys.
import { onBeforeUnmount, onMounted, type Ref } from 'vue'
import { focusablesIn, initialFocus } from './focusables'

function isTopmost(dialog: HTMLElement): boolean {
  const all = document.querySelectorAll('[role="dialog"][aria-modal="true"]')
  return all.length > 0 && all[all.length - 1] === dialog
}

/** The element Tab (or Shift+Tab) moves to from the focused one, wrapping around. */
function nextFocus(items: HTMLElement[], backwards: boolean): HTMLElement | undefined {
  const index = items.indexOf(document.activeElement as HTMLElement)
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
    nextFocus(focusablesIn(element), event.shiftKey)?.focus()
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
