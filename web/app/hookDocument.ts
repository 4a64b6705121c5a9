// The desktop window's document rules: links to other sites open in the system browser,
// there is no page context menu outside text entry, and the reload keys do nothing.
import { invokeCommand } from '../shared/bridge'

/**
 * The address a click on `target` should open in the system browser: the nearest enclosing
 * link with an address, resolved, when it is http or https and of another origin than the
 * page's; null for every other click (the webview handles it as usual).
 */
export function externalAddress(target: EventTarget | null, pageOrigin: string, base: string): string | null {
  if (!(target instanceof Element)) return null
  const link = target.closest('a[href], area[href]')
  const href = link?.getAttribute('href')
  if (href == null) return null
  let address: URL
  try {
    address = new URL(href, base)
  } catch {
    return null
  }
  if (address.protocol !== 'http:' && address.protocol !== 'https:') return null
  return address.origin === pageOrigin ? null : address.href
}

const nonTextInputs = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'])

/** True inside a text area or an input that takes typed text: there the context menu stays. */
export function keepsContextMenu(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  const field = target.closest('input, textarea')
  if (field instanceof HTMLTextAreaElement) return true
  return field instanceof HTMLInputElement && !nonTextInputs.has(field.type)
}

/** F5, and R with Ctrl or Meta in either case: the reload keys. */
export function isReloadKey(event: KeyboardEvent): boolean {
  if (event.key === 'F5') return true
  return (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'r'
}

export function hookDocument(): void {
  // Capture phase: a handler of the page that stops the click must not let a link to
  // another site navigate the window away.
  document.addEventListener(
    'click',
    (event) => {
      const address = externalAddress(event.target, window.location.origin, document.baseURI)
      if (address === null) return
      event.preventDefault()
      void invokeCommand('qelm_open_url', { url: address }).catch(() => undefined)
    },
    true,
  )
  document.addEventListener('contextmenu', (event) => {
    if (!keepsContextMenu(event.target)) event.preventDefault()
  })
  document.addEventListener(
    'keydown',
    (event) => {
      if (isReloadKey(event)) event.preventDefault()
    },
    true,
  )
}
