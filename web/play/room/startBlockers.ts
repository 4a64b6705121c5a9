// Why the host cannot start the room's game: the codes of the `blockers` text group.
import { gameModeById, modeProblems } from '../../game/solo/gameConstants'
import { maxRoomParticipants, roomGameMode, type RoomState } from './protocol'

export type StartBlocker =
  | 'build_mismatch'
  | 'map_mismatch'
  | 'mode_all_allied'
  | 'mode_needs_teams'
  | 'mode_no_ai'
  | 'mode_no_teams'
  | 'not_enough_players'
  | 'player_disconnected'
  | 'players_not_ready'
  | 'room_locked'
  | 'spectators_with_ai'
  | 'too_many_players'

/** The blockers as a sorted list of distinct codes. */
export function startBlockers(room: RoomState, build: string, mapInstalled: boolean): StartBlocker[] {
  const codes = new Set<StartBlocker>()
  if (room.phase !== 'open') codes.add('room_locked')
  const readyNow = (userId: string) => room.ready[userId]?.revision === room.revision
  const teams: number[] = []
  let humans = 0
  let ais = 0
  let hostSeated = false
  for (const seat of room.slots) {
    if (seat.kind !== 'human' && seat.kind !== 'ai') continue
    teams.push(seat.team)
    if (seat.kind === 'ai') {
      ais++
      continue
    }
    humans++
    const userId = seat.user_id ?? ''
    if (userId === room.host_id) hostSeated = true
    const member = room.members.find((m) => m.user_id === userId)
    if (!member?.connected) codes.add('player_disconnected')
    if (userId !== room.host_id && !readyNow(userId)) codes.add('players_not_ready')
  }
  let spectators = 0
  for (const member of room.members) {
    if (!member.spectator) continue
    spectators++
    if (!member.connected) codes.add('player_disconnected')
    if (member.user_id !== room.host_id && !readyNow(member.user_id)) codes.add('players_not_ready')
  }
  const mode = gameModeById(roomGameMode(room))
  if (mode.coop) ais += room.map?.coop_ais ?? 0
  if (humans + ais < 2) codes.add('not_enough_players')
  if (spectators > 0 && ais > 0) codes.add('spectators_with_ai')
  if (humans + spectators + ais > maxRoomParticipants) codes.add('too_many_players')
  for (const problem of modeProblems(mode, ais, teams, hostSeated)) codes.add(problem)
  if (build !== room.build) codes.add('build_mismatch')
  if (!mapInstalled) codes.add('map_mismatch')
  return [...codes].sort()
}
