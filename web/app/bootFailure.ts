// When the page cannot start (a script of its first route does not load, or the first route
// never resolves), the boot splash gives way to the failure's text and a button that reloads the page.
import { codeError, codeOf } from '../net/errors'

/** How long the first route may take to resolve; the session restore it waits for is bounded by
 * its own request time limits well within this. */
export const routerReadyLimitMs = 60000

/** The router's readiness, failing with `request_timeout` when it takes longer than the limit. */
export function readyWithin<T>(ready: Promise<T>, limitMs: number = routerReadyLimitMs): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined
  const late = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(codeError('request_timeout')), limitMs)
  })
  return Promise.race([ready, late]).finally(() => clearTimeout(timer))
}

export async function showBootFailure(
  container: HTMLElement | null,
  error: unknown,
  t: (key: string) => string,
  reload: () => void = () => window.location.reload(),
): Promise<void> {
  console.error('the page could not start', error)
  if (!container) return
  const code = await codeOf(error)
  const box = document.createElement('div')
  box.className = 'boot boot-failed'
  box.setAttribute('role', 'alert')
  const logo = document.createElement('div')
  logo.className = 'boot-logo'
  logo.append('QELM')
  const accent = document.createElement('span')
  accent.textContent = '80Z'
  logo.append(accent)
  const text = document.createElement('p')
  text.textContent = t(`errors.${code}`)
  const button = document.createElement('button')
  button.type = 'button'
  button.className = 'btn btn-primary'
  button.textContent = t('game.reload')
  button.addEventListener('click', reload)
  box.append(logo, text, button)
  container.replaceChildren(box)
  button.focus()
}
