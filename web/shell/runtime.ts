// The desktop runtime: loaded only in the launcher's window and installed once, with
// the router, before the application mounts.
import type { Router } from 'vue-router'
import { invokeCommand, listenEvent } from './bridge'
import { handleCloseRequest } from './closeFlow'
import { followGame } from './followGame'
import { mergeDesktopTexts } from '../locales'

export function install(_router: Router): void {
  document.documentElement.classList.add('desktop')
  mergeDesktopTexts()
  followGame()
  void listenEvent('qelm://close-requested', () => handleCloseRequest()).catch(() => undefined)
  void invokeCommand('qelm_page_ready').catch(() => undefined)
}
