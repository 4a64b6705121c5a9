import { seatResult } from '../games/playOut.js';
import type { Game, GameSeat } from '../games/store.js';
import type { StoredGame, StoredPlayer } from './records.js';

// What each player's launcher reported to the relay, as that player's entry in the history.
const outcomes: Record<string, string> = { won: 'win', lost: 'loss', draw: 'draw' };

function entryOf(game: Game, userId: string, name: string): StoredPlayer {
  const entry: StoredPlayer = { user_id: userId, name };
  const report = game.finishReports.find((r) => r.user_id === userId && typeof r.payload.result === 'string');
  const result = report?.payload.result as string | undefined;
  if (result && outcomes[result]) entry.result = { outcome: outcomes[result] };
  else if (result === 'quit' || result === 'disconnected') entry.done = 'left';
  return entry;
}

const difficultyNames = ['Hard', 'Normal', 'Easy'];
const playedOutcomes = { won: 'win', lost: 'loss' } as const;

// A computer player's entry: no account, a name of its difficulty, and its result when the service
// knows how the game ended (a game its stand-in engines played out).
function computerEntry(game: Game, seat: GameSeat): StoredPlayer {
  const entry: StoredPlayer = { user_id: '', name: `AI (${difficultyNames[seat.difficulty ?? 1] ?? 'Normal'})` };
  if (game.playOutMs > 0) entry.result = { outcome: playedOutcomes[seatResult(game.seats, seat)] };
  return entry;
}

// The history record of a game that was played to its end; players without a report are not
// scored.
export function playedGameRecord(game: Game, nameOf: (userId: string) => string, now = new Date()): StoredGame {
  return {
    game_id: game.id,
    status: 'finished',
    started_at: game.startedAt,
    finished_at: now.toISOString(),
    map_name: game.map.name,
    map_sha256: game.map.sha256,
    mode: game.mode,
    ...(game.queue ? { queue: game.queue } : {}),
    players: [
      ...game.players.map((userId) => entryOf(game, userId, nameOf(userId))),
      ...(game.seats ?? []).filter((seat) => seat.kind === 'ai').map((seat) => computerEntry(game, seat)),
      ...(game.spectators ?? []).map((userId) => ({ user_id: userId, name: nameOf(userId), spectator: true })),
    ],
  };
}
