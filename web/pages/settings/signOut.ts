// Signing out of this window: a running search is cancelled and the joined room left while the
// socket still stands, then the session ends.
import { useMatchmakingStore } from '../../play/match/matchmakingStore'
import { useRoomStore } from '../../play/room/roomStore'
import { useSessionStore } from '../../net/sessionStore'

export function useSignOut(): () => Promise<void> {
  const matchmaking = useMatchmakingStore()
  const room = useRoomStore()
  const session = useSessionStore()
  return async () => {
    await matchmaking.cancel()
    await room.leave()
    room.reset()
    await session.signOut()
  }
}
