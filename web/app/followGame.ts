// The desktop runtime's side of engine runs: the window hides during play when the user chose
// so and comes back afterwards, and an ended run returns to idle a moment later; an engine still
// open 20 s after the service ended its game is stopped.
import { watch } from 'vue'
import { invokeCommand } from '../shared/bridge'
import { useDesktopStore } from '../shared/desktopStore'
import { gameActive, useGameStore } from '../game/gameStore'
import { useRoomStore } from '../play/room/roomStore'

export const hideDelayMs = 2000
export const resetDelayMs = 1500
/** How long an engine may stay open after the service ended its game. */
export const endedStopDelayMs = 20000

export function followGame(): void {
  const game = useGameStore()
  const desktop = useDesktopStore()
  const room = useRoomStore()

  let hideTimer: ReturnType<typeof setTimeout> | undefined
  let resetTimer: ReturnType<typeof setTimeout> | undefined
  watch(
    () => game.phase,
    (phase, previous) => {
      clearTimeout(hideTimer)
      // The reset belongs to the run that finished: once the phase moved on, the next run's
      // outcome (a failed launch with its crash dialog above all) is left as it is.
      clearTimeout(resetTimer)
      desktop.inGame = gameActive(phase)
      if (phase === 'running') {
        desktop.gameSince = Date.now()
        if (desktop.hideOnPlay) hideTimer = setTimeout(() => void invokeCommand('qelm_hide').catch(() => undefined), hideDelayMs)
      }
      if (!desktop.inGame && previous === 'running') void invokeCommand('qelm_show').catch(() => undefined)
      if (phase === 'finished') resetTimer = setTimeout(() => game.reset(), resetDelayMs)
    },
  )

  let stopTimer: ReturnType<typeof setTimeout> | undefined
  watch(
    () => [room.ended?.game_id, game.phase, game.gameId] as const,
    ([endedId, phase, gameId]) => {
      clearTimeout(stopTimer)
      if (endedId && endedId === gameId && phase === 'running') stopTimer = setTimeout(() => game.stop(), endedStopDelayMs)
    },
  )
}
