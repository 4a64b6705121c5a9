// Joining a room from the lobby's list: the password prompt for a locked room, one join at a
// time, leaving another joined room first, and the quick join into the best free room.
import { ref, shallowRef } from 'vue'
import { useRouter } from 'vue-router'
import { t } from '../../shared/locales'
import { codeOf } from '../../net/errors'
import { useToastStore } from '../../shared/toastStore'
import { useRoomStore } from '../room/roomStore'
import { compareRooms, isRoomFull, type RoomLabel } from './roomLabel'

export function useListJoin(openCreate: () => void) {
  const router = useRouter()
  const room = useRoomStore()
  const toast = useToastStore()
  /** The room being joined from the list, empty when none. */
  const joiningId = ref('')
  /** The locked room waiting for its password. */
  const prompt = shallowRef<RoomLabel | null>(null)

  async function joinRoom(target: RoomLabel, password = ''): Promise<void> {
    const inside = room.roomId === target.id
    // The joined room opens again without asking for the password it was joined with.
    if (target.locked && !password && !inside) {
      prompt.value = target
      return
    }
    if (joiningId.value) return
    joiningId.value = target.id
    try {
      if (room.roomId && !inside) await room.leave()
      if (!inside) await room.join(target.id, password)
      prompt.value = null
      await router.push({ name: 'room', params: { id: target.id } })
    } catch (error) {
      toast.show(t(`errors.${await codeOf(error)}`), 'error')
    } finally {
      joiningId.value = ''
    }
  }

  /** Joins the first free room of the own build in room order; without one, offers to create. */
  function quickJoin(shown: readonly RoomLabel[], ownBuild: (label: RoomLabel) => boolean): Promise<void> {
    const free = [...shown]
      .sort(compareRooms)
      .find((label) => ownBuild(label) && label.phase === 'open' && !label.locked && !isRoomFull(label) && label.id !== room.roomId)
    if (free) return joinRoom(free)
    toast.show(t('lobby.noRoomToJoin'))
    openCreate()
    return Promise.resolve()
  }

  return { joiningId, prompt, joinRoom, quickJoin }
}
