import { gunzipSync } from 'node:zlib';
import { ApiError, GrpcCode, invalidRequest } from '../errors.js';
import type { RpcRegistry, Service } from '../host.js';
import { payloadObject } from '../rpc/registry.js';
import { markAway, markConnected } from './seats.js';
import { spawnAnswer } from './spawn.js';
import { sha256Hex, type Game, type GameStore } from './store.js';

export const replayLimit = 2097152;

const moduleError = (code: GrpcCode, message: string): ApiError => new ApiError(code, message);

export function gameIdOf(payload: unknown): string {
  const { game_id: id } = payloadObject(payload);
  if (typeof id !== 'string' || id === '') throw invalidRequest();
  return id;
}

// The game the caller plays (or, with `watching`, also watches): an unknown game is not found,
// someone else's is forbidden.
function playersGame(games: GameStore, id: string, userId: string, watching = false): Game {
  const game = games.get(id);
  if (!game) throw moduleError(GrpcCode.NotFound, 'not_found');
  const takesPart = game.players.includes(userId) || (watching && game.spectators.includes(userId));
  if (!takesPart) throw moduleError(GrpcCode.PermissionDenied, 'forbidden');
  return game;
}

// Strict base64url without padding: the alphabet only, and no length that leaves 6 stray bits.
export function decodeBase64url(text: string): Buffer | null {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const bytes = Buffer.from(text, 'base64url');
  return bytes.toString('base64url') === text ? bytes : null;
}

export function registerGameRpcs(registry: RpcRegistry, service: Service, games: GameStore): void {
  // {game_id, offline}: the caller's spawn description; the same answer to a repeated call.
  registry.register('game.spawn', ({ caller, node }, payload) => {
    const game = playersGame(games, gameIdOf(payload), caller.userId, true);
    if (game.state !== 'playing') throw moduleError(GrpcCode.FailedPrecondition, 'unknown_match');
    let answer = game.spawned.get(caller.userId);
    if (!answer) {
      const username = service.accounts.get(caller.userId)?.username ?? caller.userId;
      answer = spawnAnswer(game, caller.userId, username, node);
      game.spawned.set(caller.userId, answer);
    }
    markConnected(game, caller.userId);
    return answer;
  });

  // {game_id}: the caller's engine could not start; the game is called off, and its room hears
  // of it.
  registry.register('game.cancel', ({ caller }, payload) => {
    const game = playersGame(games, gameIdOf(payload), caller.userId);
    if (!game.cancelledBy.includes(caller.userId)) game.cancelledBy.push(caller.userId);
    if (game.state !== 'playing') return {};
    game.state = 'cancelled';
    games.changed(game);
    return {};
  });

  // A crash report of a browser engine: kept with the game when it names one; a player's engine
  // that crashed has left the game, whose seat is kept for his return.
  registry.register('engine.crash', ({ caller }, payload) => {
    const report = payloadObject(payload);
    const game = typeof report.game_id === 'string' ? games.get(report.game_id) : undefined;
    game?.crashes.push({ user_id: caller.userId, ...report });
    if (game?.players.includes(caller.userId)) {
      markAway(game, caller.userId);
      games.changed(game);
    }
    return {};
  });

  // {game_id, data}: the gzip-compressed replay of a game the caller played, kept once.
  registry.register('replay.upload', ({ caller }, payload) => {
    const { data } = payloadObject(payload);
    const game = playersGame(games, gameIdOf(payload), caller.userId);
    if (typeof data !== 'string') throw invalidRequest();
    const bytes = decodeBase64url(data);
    if (!bytes || bytes.length < 1 || bytes.length > replayLimit || bytes[0] !== 0x1f || bytes[1] !== 0x8b) {
      throw moduleError(GrpcCode.InvalidArgument, 'invalid_replay');
    }
    try {
      gunzipSync(bytes);
    } catch {
      throw moduleError(GrpcCode.InvalidArgument, 'invalid_replay');
    }
    game.replayUploads += 1;
    game.replay ??= { uploader: caller.userId, bytes, sha256: sha256Hex(bytes) };
    // Downloads serve the replay that was kept first.
    if (!service.replays.has(game.id)) service.replays.put(game.id, data);
    return {};
  });
}
