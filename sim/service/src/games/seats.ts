import type { Game } from './store.js';

// How long a player's seat is kept once his engine is gone.
export const seatKeptMs = 180_000;

export function markConnected(game: Game, userId: string): void {
  game.engines.set(userId, { state: 'connected' });
}

export function markAway(game: Game, userId: string, keptMs = seatKeptMs, now = Date.now()): void {
  if (game.state !== 'playing' || game.done.has(userId)) return;
  game.engines.set(userId, { state: 'away', until: keptMs > 0 ? now + keptMs : 0 });
}

// The player is out of the game: his result counts as a quit.
export function markQuit(game: Game, userId: string): void {
  game.done.add(userId);
  game.engines.delete(userId);
}

export function engineConnected(game: Game, userId: string): boolean {
  return game.engines.get(userId)?.state === 'connected';
}

// Whether the player still has a seat in the game (a seat whose time ran out is given up here).
export function seatKept(game: Game, userId: string, now = Date.now()): boolean {
  if (game.state !== 'playing' || game.done.has(userId)) return false;
  const seat = game.engines.get(userId);
  if (seat?.state === 'away' && seat.until !== 0 && seat.until <= now) {
    markQuit(game, userId);
    return false;
  }
  return true;
}

// The seconds the away player has left to return (0 when unknown), or null when he is not away.
export function awaySeconds(game: Game, userId: string, now = Date.now()): number | null {
  const seat = game.engines.get(userId);
  if (seat?.state !== 'away' || !seatKept(game, userId, now)) return null;
  return seat.until === 0 ? 0 : Math.ceil((seat.until - now) / 1000);
}
