// Tells the user that the joined room closed (other than by their own leave), then clears the
// room store's closing: a toast of the reason's text for 6000 ms, "info" for a game that ended.
import { watch } from 'vue'
import { t } from '../../shared/locales'
import { useToastStore } from '../../shared/toastStore'
import { closedReasonKey } from './protocol'
import { useRoomStore } from './roomStore'

export const roomClosedToastMs = 6000

/** Shows each closing while `here` holds; answers nothing. `after` runs once the toast is up. */
export function useRoomClosedNotice(here: () => boolean, after: (reason: string) => void = () => undefined): void {
  const room = useRoomStore()
  const toast = useToastStore()
  watch(
    () => room.closed,
    (reason) => {
      if (!reason || reason === 'left' || !here()) return
      toast.show(t(`room.${closedReasonKey(reason)}`), reason === 'game_over' ? 'info' : 'error', roomClosedToastMs)
      room.reset()
      after(reason)
    },
  )
}
