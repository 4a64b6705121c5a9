import type { Service } from '../host.js';
import { playedGameRecord } from '../stats/played.js';
import type { Game } from './store.js';

// The end of a game the service runs, whoever ends it: it enters its players' history once.

export function endPlayedGame(service: Service, game: Game): boolean {
  if (game.state !== 'playing') return false;
  game.state = 'ended';
  const record = playedGameRecord(game, (id) => service.accounts.get(id)?.username ?? id);
  service.stats.record(record);
  // The map's figures count the game as its players' history does: once, when it ended.
  service.maps.recordPlay(game.map.sha256, game.players, record.finished_at ?? new Date().toISOString());
  return true;
}

// Nobody plays the game any more: every player reported a result or quit, or his engine is gone.
export function nobodyPlays(game: Game): boolean {
  return game.players.every((player) => game.done.has(player) || game.engines.get(player)?.state === 'away');
}
