// The desktop runtime: part of the page's own script, installed only in the launcher's window,
// once, with the router, before the application mounts.
import type { Router } from 'vue-router'
import { invokeCommand, listenEvent } from '../shared/bridge'
import { handleCloseRequest } from './closeFlow'
import { followGame } from './followGame'
import { hookDocument } from './hookDocument'
import { syncTray } from './syncTray'
import { scheduleUpdateChecks } from './update/updateChecks'
import { mergeDesktopTexts } from '../shared/locales'

export function install(router: Router): void {
  document.documentElement.classList.add('desktop')
  mergeDesktopTexts()
  hookDocument()
  followGame()
  syncTray(router)
  scheduleUpdateChecks()
  void listenEvent('qelm://close-requested', () => handleCloseRequest()).catch(() => undefined)
  // From here on the window's close request and the tray's quit item come to the page.
  void invokeCommand('qelm_page_ready').catch(() => undefined)
}
