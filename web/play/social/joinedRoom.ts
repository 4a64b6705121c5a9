// The room the user is in, as the player actions need it: its id, whether it is ranked and who
// is in it.
import { useRoomStore } from '../room/roomStore'

export interface JoinedRoom {
  id: string
  ranked: boolean
  members: readonly string[]
}

export function joinedRoom(): JoinedRoom {
  const room = useRoomStore()
  const state = room.roomId ? room.room : null
  return { id: room.roomId, ranked: state?.mode === 'ranked', members: state?.members.map((member) => member.user_id) ?? [] }
}
