import { tabbable } from 'tabbable'

function isVisible(element: HTMLElement): boolean {
  if (element.closest('[hidden]')) return false
  if (typeof element.checkVisibility === 'function') return element.checkVisibility({ visibilityProperty: true })
  for (let node: HTMLElement | null = element; node; node = node.parentElement) {
    if (getComputedStyle(node).display === 'none') return false
  }
  return getComputedStyle(element).visibility !== 'hidden'
}

/**
 * The elements of a container that Tab stops at, in the order the browser visits them: positive
 * tab indexes first, then document order; disclosures' summaries and elements given a tab index
 * included, only the checked radio of a group, nothing hidden, disabled or inert.
 */
export function tabOrder(container: HTMLElement): HTMLElement[] {
  return tabbable(container, { displayCheck: 'full-native' }).filter(
    (element): element is HTMLElement => element instanceof HTMLElement,
  )
}

/** Where a dialog puts the focus when it opens. */
export function initialFocus(dialog: HTMLElement): HTMLElement | null {
  const usable = (element: HTMLElement | null) =>
    element && !(element as HTMLInputElement).disabled && isVisible(element) ? element : null
  const inForm = Array.from(dialog.querySelectorAll<HTMLElement>('form input, form select')).find(
    (element) => usable(element) !== null,
  )
  if (inForm) return inForm
  const field = Array.from(dialog.querySelectorAll<HTMLElement>('input, select, .modal-actions .btn-ghost')).find(
    (element) => usable(element) !== null,
  )
  if (field) return field
  return Array.from(dialog.querySelectorAll<HTMLElement>('button')).find((element) => usable(element) !== null) ?? null
}
