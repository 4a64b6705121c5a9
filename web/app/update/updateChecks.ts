// When the launcher looks for its own update: shortly after start, then every 6 hours, and
// right after a game; never while a game is starting or running.
import { watch } from 'vue'
import { useDesktopStore } from '../../shared/desktopStore'
import { useUpdateStore } from './updateStore'

export const firstCheckDelayMs = 5000
export const checkIntervalMs = 21_600_000

export function scheduleUpdateChecks(): void {
  const desktop = useDesktopStore()
  const update = useUpdateStore()
  const check = (): void => {
    if (!desktop.inGame) void update.fetch()
  }
  // Both timers live as long as the page.
  setTimeout(check, firstCheckDelayMs)
  setInterval(check, checkIntervalMs)
  watch(
    () => desktop.inGame,
    (inGame) => {
      if (!inGame) check()
    },
  )
}
