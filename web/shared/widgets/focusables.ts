const focusableSelector = 'a[href], button, input, select, textarea'

function isVisible(element: HTMLElement): boolean {
  if (element.closest('[hidden]')) return false
  if (typeof element.checkVisibility === 'function') return element.checkVisibility({ visibilityProperty: true })
  for (let node: HTMLElement | null = element; node; node = node.parentElement) {
    if (getComputedStyle(node).display === 'none') return false
  }
  return getComputedStyle(element).visibility !== 'hidden'
}

/** Visible, enabled links, buttons and fields inside a container, in document order. */
export function focusablesIn(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(focusableSelector)).filter(
    (element) => !(element as HTMLButtonElement).disabled && element.getAttribute('type') !== 'hidden' && isVisible(element),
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
