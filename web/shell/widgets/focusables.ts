const focusableSelector = 'a[href], button, input, select, textarea'

function isVisible(element: HTMLElement): boolean {
  if (element.closest('[hidden]')) return false
  const style = getComputedStyle(element)
  if (style.display === 'none' || style.visibility === 'hidden') return false
  // Layout-less documents (tests) report no boxes at all; a real page does for shown elements.
  return element.getClientRects().length > 0 || element.offsetParent !== null || !document.body.offsetHeight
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
