// The quit and close-request flows of the desktop window.
import { invokeCommand } from '../shared/bridge'
import { useConfirmStore } from '../shared/confirmStore'
import { useDesktopStore } from '../shared/desktopStore'
import { gameActive, useGameStore } from '../game/gameStore'
import { t } from '../shared/locales'

/** Quits the launcher, which ends a running engine; during a game only on the user's word. */
export async function quitApp(): Promise<void> {
  if (gameActive(useGameStore().phase)) {
    void invokeCommand('qelm_show').catch(() => undefined)
    const yes = await useConfirmStore().ask({
      title: t('desk.quit.inGameTitle'),
      body: t('desk.quit.inGameBody'),
      action: t('desk.quit.inGameAction'),
      danger: true,
    })
    if (!yes) return
  }
  await invokeCommand('qelm_quit').catch(() => undefined)
}

/** The window's close request and its own close button: what the user chose to happen. */
export function handleCloseRequest(): void {
  const desktop = useDesktopStore()
  if (desktop.closeAction === 'tray') void invokeCommand('qelm_hide').catch(() => undefined)
  else if (desktop.closeAction === 'quit') void quitApp()
  else desktop.closePrompt = true
}
