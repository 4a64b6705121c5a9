// The one leave action of the room page and the shells: a host who would close the room for
// others is asked first. Answers true when the room was left.
import { t } from '../../shared/locales'
import { useConfirmStore } from '../../shared/confirmStore'
import { useRoomStore } from './roomStore'

export function useLeaveRoom(): () => Promise<boolean> {
  const room = useRoomStore()
  const confirm = useConfirmStore()
  return async () => {
    const state = room.room
    if (room.isHost && state && state.members.length > 1 && state.phase === 'open') {
      const yes = await confirm.ask({ title: t('room.leaveHostTitle'), body: t('room.leaveHostBody'), action: t('room.leave'), danger: true })
      if (!yes) return false
    }
    await room.leave()
    room.reset()
    return true
  }
}
