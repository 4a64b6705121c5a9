import { ApiError, GrpcCode, invalidRequest } from '../errors.js';
import type { RpcRegistry, Service, ServiceNode } from '../host.js';
import { payloadObject } from '../rpc/registry.js';
import { registerAwayControl } from './away-control.js';
import { gameIdOf } from './rpcs.js';
import { awaySeconds, engineConnected, markConnected, markQuit, seatKept } from './seats.js';
import { spawnAnswer } from './spawn.js';
import type { Game, GameStore } from './store.js';

// The game a player's engine left under way: which it is, going back to it, giving it up.

const refuse = (code: GrpcCode, message: string): ApiError => new ApiError(code, message);

// The game in which the caller still has a seat, on the node the call came to.
function keptGame(games: GameStore, id: string, userId: string, node: ServiceNode): Game {
  const game = games.get(id);
  if (!game) throw refuse(GrpcCode.NotFound, 'unknown_match');
  if (!game.players.includes(userId)) throw refuse(GrpcCode.PermissionDenied, 'forbidden');
  if (!seatKept(game, userId)) throw refuse(GrpcCode.NotFound, 'unknown_match');
  if (game.node !== '' && game.node !== node.name) throw refuse(GrpcCode.FailedPrecondition, 'game_other_node');
  return game;
}

export function registerRejoin(service: Service, games: GameStore): void {
  registerRejoinRpcs(service.rpc, service, games);
  registerAwayControl(service, games);
}

function registerRejoinRpcs(registry: RpcRegistry, service: Service, games: GameStore): void {
  // {}: the caller's game under way, once his launcher took its spawn description, whose seat the
  // service keeps. The service cannot see engines: it names the game whether or not the caller's
  // engine still plays it (the page asks only while none runs here), with the time left when the
  // engine is known to be gone.
  registry.register('game.active', ({ caller, node }) => {
    for (const game of games.underwayFor(caller.userId)) {
      if (!game.engines.has(caller.userId) || !seatKept(game, caller.userId)) continue;
      const left = awaySeconds(game, caller.userId) ?? 0;
      return { game: { game_id: game.id, map_name: game.map.name, left_seconds: left, node: game.node || node.name } };
    }
    return { game: null };
  });

  // {game_id, build, takeover}: a new spawn description of the game; an engine the service
  // still hears from is only replaced when the caller takes the game over.
  registry.register('game.rejoin', ({ caller, node }, payload) => {
    const { build, takeover = false } = payloadObject(payload);
    if (typeof build !== 'string' || build === '' || typeof takeover !== 'boolean') throw invalidRequest();
    const game = keptGame(games, gameIdOf(payload), caller.userId, node);
    if (engineConnected(game, caller.userId) && !takeover) throw refuse(GrpcCode.FailedPrecondition, 'engine_running');
    game.rejoins.push({ user_id: caller.userId, build, takeover });
    markConnected(game, caller.userId);
    const username = service.accounts.get(caller.userId)?.username ?? caller.userId;
    return spawnAnswer(game, caller.userId, username, node);
  });

  // {game_id}: the caller leaves the game for good; it counts as his quit.
  registry.register('game.abandon', ({ caller, node }, payload) => {
    const game = keptGame(games, gameIdOf(payload), caller.userId, node);
    game.abandonedBy.push(caller.userId);
    markQuit(game, caller.userId);
    games.changed(game);
    return {};
  });
}
