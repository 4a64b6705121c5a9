// The room the user is in, as the player actions need it: its id, whether it is ranked and who
// is in it.
import { features } from '../../shell/features'

export interface JoinedRoom {
  id: string
  ranked: boolean
  members: readonly string[]
}

export function joinedRoom(): JoinedRoom {
  return { id: features.roomId, ranked: false, members: [] }
}
