import { maxRoomParticipants, type MapRecord, type Seat } from './protocol.js';

// The game modes and the start rules the module checks before a game starts.

export interface GameMode {
  id: number;
  filter: string;
  ai: boolean;
  allies: boolean;
  mustAlly: boolean;
  coop: boolean;
}

const mode = (id: number, filter: string, ai: boolean, allies: boolean, mustAlly = false, coop = false): GameMode => ({ id, filter, ai, allies, mustAlly, coop });

export const gameModes: GameMode[] = [
  mode(1, 'standard', true, true),
  mode(2, 'standard', true, false),
  mode(9, 'teamgame', true, true, true),
  mode(3, 'cooperative', false, false, false, true),
  mode(5, 'megawealth', false, true),
  mode(6, 'duel', false, true),
  mode(7, 'meatgrind', false, true),
  mode(8, 'navalwar', false, true),
];

export const modeById = (id: number): GameMode => gameModes.find((m) => m.id === id) ?? gameModes[0]!;

/** The mode ids a map allows: by its tags ("standard" when none), co-op only with co-op AIs. */
export function modesOfMap(map: Pick<MapRecord, 'game_modes' | 'coop_ais'>): number[] {
  const tags = map.game_modes.length > 0 ? map.game_modes : ['standard'];
  const ids = gameModes.filter((m) => tags.includes(m.filter) && (!m.coop || map.coop_ais > 0)).map((m) => m.id);
  return ids.length > 0 ? ids : [1];
}

export interface StartCheck {
  phase: string;
  revision: number;
  hostId: string;
  gameMode: number;
  map: MapRecord;
  seats: Seat[];
  members: { user_id: string; connected: boolean; spectator: boolean }[];
  ready: Record<string, { revision: number }>;
  buildMatches: boolean;
  mapInstalled: boolean;
}

/** Why the host cannot start, sorted and without repeats. */
export function startBlockers(room: StartCheck): string[] {
  const codes = new Set<string>();
  if (room.phase !== 'open') codes.add('room_locked');
  const member = (id: string | undefined) => room.members.find((m) => m.user_id === id);
  const readyNow = (id: string) => room.ready[id]?.revision === room.revision;
  const teams: number[] = [];
  let humans = 0;
  let ais = 0;
  let hostSeated = false;
  for (const seat of room.seats) {
    if (seat.kind !== 'human' && seat.kind !== 'ai') continue;
    teams.push(seat.team);
    if (seat.kind === 'ai') {
      ais++;
      continue;
    }
    humans++;
    if (seat.user_id === room.hostId) hostSeated = true;
    if (!member(seat.user_id)?.connected) codes.add('player_disconnected');
    if (seat.user_id !== room.hostId && !readyNow(seat.user_id!)) codes.add('players_not_ready');
  }
  const spectators = room.members.filter((m) => m.spectator);
  for (const spectator of spectators) {
    if (!spectator.connected) codes.add('player_disconnected');
    if (spectator.user_id !== room.hostId && !readyNow(spectator.user_id)) codes.add('players_not_ready');
  }
  const gameMode = modeById(room.gameMode);
  if (gameMode.coop) ais += room.map.coop_ais;
  if (humans + ais < 2) codes.add('not_enough_players');
  if (spectators.length > 0 && ais > 0) codes.add('spectators_with_ai');
  if (humans + spectators.length + ais > maxRoomParticipants) codes.add('too_many_players');
  if (ais > 0 && !gameMode.ai && !gameMode.coop) codes.add('mode_no_ai');
  const someSet = teams.some((t) => t !== -1);
  const someNone = teams.some((t) => t === -1);
  if (!gameMode.allies && someSet) codes.add('mode_no_teams');
  else if (gameMode.mustAlly && someNone) codes.add('mode_needs_teams');
  else if (hostSeated && someSet && !someNone && teams.every((t) => t === teams[0])) codes.add('mode_all_allied');
  if (!room.buildMatches) codes.add('build_mismatch');
  if (!room.mapInstalled) codes.add('map_mismatch');
  return [...codes].sort();
}
