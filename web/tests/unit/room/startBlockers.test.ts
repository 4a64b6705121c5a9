import { describe, expect, it } from 'vitest'
import type { RoomMember, RoomSlot, RoomState } from '../../../play/room/protocol'
import { startBlockers } from '../../../play/room/startBlockers'
import { roomState } from '../support/roomFakes'

const human = (id: string, team = -1): RoomSlot => ({ kind: 'human', user_id: id, name: id, country: -1, color: -1, team, start: -2 })
const ai = (team = -1): RoomSlot => ({ kind: 'ai', country: -1, color: -1, team, start: -2, difficulty: 1 })
const member = (id: string, spectator = false, connected = true): RoomMember => ({ user_id: id, name: id, connected, spectator })
const open: RoomSlot = { kind: 'open', country: -1, color: -1, team: -1, start: -2 }

/** A host "me" and whoever else, everyone but the host ready at revision 1. */
function room(slots: RoomSlot[], fields: Partial<RoomState> = {}, extraMembers: RoomMember[] = []): RoomState {
  const seated = slots.filter((s) => s.kind === 'human').map((s) => member(s.user_id!))
  const members = [...seated, ...extraMembers]
  const ready = Object.fromEntries(members.filter((m) => m.user_id !== 'me').map((m) => [m.user_id, { revision: 1 }]))
  return roomState({ slots, members, ready, ...fields })
}

const coopMap = (coopAis: number) => ({ ...roomState().map, coop_ais: coopAis, game_modes: ['cooperative'] })

describe('startBlockers', () => {
  const cases: [string, RoomState, string[]][] = [
    ['two ready players', room([human('me'), human('u2')]), []],
    ['the host alone in a seat', room([human('me'), open]), ['not_enough_players']],
    ['host and one AI in a mode without AI', room([human('me'), ai()], { game_mode: 5 }), ['mode_no_ai']],
    ['one human on a co-op map with three co-op AIs', room([human('me')], { game_mode: 3, map: coopMap(3) }), []],
    ['31 participants', room([human('me'), ...Array.from({ length: 30 }, () => ai())]), ['too_many_players']],
    ['both seats on team 0 with the host seated', room([human('me', 0), human('u2', 0)]), ['mode_all_allied']],
    ['a spectator who is not connected', room([human('me'), human('u2')], {}, [member('s1', true, false)]), ['player_disconnected']],
    ['a spectator in a co-op game with co-op AIs', room([human('me'), human('u2')], { game_mode: 3, map: coopMap(2) }, [member('s1', true)]), ['spectators_with_ai']],
    ['a player not ready at the current revision', room([human('me'), human('u2')], { revision: 2 }), ['players_not_ready']],
    ['a seated player who is no member', room([human('me'), human('u2')], { members: [member('me')] }), ['player_disconnected']],
    ['teams in a mode without teams', room([human('me', 1), human('u2', -1)], { game_mode: 2 }), ['mode_no_teams']],
    ['a player without a team in a team mode', room([human('me', 1), human('u2', -1)], { game_mode: 9 }), ['mode_needs_teams']],
    ['a game under way, a build and a map missing', room([human('me'), human('u2')], { phase: 'connecting', build: 'b2' }), ['build_mismatch', 'room_locked']],
  ]
  it.each(cases)('%s', (_name, state, expected) => {
    expect(startBlockers(state, 'b1', true)).toEqual(expected)
  })

  it('adds map_mismatch when the map is not installed, keeping the codes sorted', () => {
    expect(startBlockers(room([human('me'), open]), 'b2', false)).toEqual(['build_mismatch', 'map_mismatch', 'not_enough_players'])
  })
})
