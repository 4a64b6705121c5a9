import type { Game, GameSeat } from './store.js';

// How a room game ends when the stand-in engine plays it out (`--play-out`): the side of the
// first seated player wins, every other side loses. A side is a team, or a seat alone without
// one. Each player's engine learns its own result through its spawn description, ends with that
// result's exit code, and the player's launcher reports it to the relay as after a real game.

const exitCodes = { won: 10, lost: 11 } as const;
export type PlayedResult = keyof typeof exitCodes;

// The seat whose side wins: the first player's, else the first seat's; none without seats.
function winnerSeat(seats: readonly GameSeat[]): GameSeat | undefined {
  return seats.find((seat) => seat.kind === 'human') ?? seats[0];
}

export function seatResult(seats: readonly GameSeat[], seat: GameSeat): PlayedResult {
  const winner = winnerSeat(seats);
  if (!winner) return 'lost';
  const sameSide = seat === winner || (winner.team !== -1 && seat.team === winner.team);
  return sameSide ? 'won' : 'lost';
}

// The `[QelmSim]` lines of a taker's spawn description, or "" when the game is not played out. A
// spectator's engine watches the game to its end and, having no result, ends with 0.
export function playOutSteering(game: Game, userId: string): string {
  if (game.playOutMs <= 0) return '';
  const seat = game.seats.find((s) => s.kind === 'human' && s.user_id === userId);
  const code = seat ? exitCodes[seatResult(game.seats, seat)] : 0;
  return ['[QelmSim]', `DelayMs=${game.playOutMs}`, `Exit=${code}`].join('\n') + '\n';
}
