import { invalidRequest } from '../errors.js';
import type { Service } from '../host.js';
import { ok, readFields } from '../http/router.js';
import { accountIdOf, describe } from './control.js';
import { awaySeconds, markAway, markQuit } from './seats.js';
import type { GameStore } from './store.js';

// Test control of players whose engine left a game under way: the stand-in's engine holds no
// relay connection, so a test says when the relay lost a player's engine.

export function registerAwayControl(service: Service, games: GameStore): void {
  const routes = service.controlRoutes;

  // {user, game_id?, map_name?, left_seconds?, node?}: the user's engine is gone from the game
  // (a new game of his alone when none is named) and his seat is kept for `left_seconds` (0: no
  // known end; default the service's own time). `node` moves the game to that node.
  routes.add('PUT', '/__test/active', async (request) => {
    const body = await readFields(request);
    const userId = accountIdOf(service, body.user);
    const { game_id: id, map_name: mapName, left_seconds: left, node } = body;
    if (id !== undefined && typeof id !== 'string') throw invalidRequest();
    if (mapName !== undefined && typeof mapName !== 'string') throw invalidRequest();
    if (node !== undefined && typeof node !== 'string') throw invalidRequest();
    if (left !== undefined && (typeof left !== 'number' || !Number.isInteger(left) || left < 0)) throw invalidRequest();
    let game = id === undefined ? undefined : games.get(id);
    if (game && !game.players.includes(userId)) throw invalidRequest();
    game ??= games.create({
      ...(id === undefined ? {} : { id }),
      players: [userId],
      map: { sha256: '', scenario: 'spawnmap.map', name: mapName ?? 'Test map' },
      relay: 'none',
      spawnExtra: '',
    });
    if (node !== undefined) game.node = node;
    if (left === undefined) markAway(game, userId);
    else markAway(game, userId, left * 1000);
    games.changed(game);
    return ok({ ...describe(game), left_seconds: awaySeconds(game, userId) });
  });

  // {user}: every seat kept for the user is given up, as when his time runs out.
  routes.add('POST', '/__test/active/clear', async (request) => {
    const userId = accountIdOf(service, (await readFields(request)).user);
    for (const game of games.underwayFor(userId)) {
      if (awaySeconds(game, userId) !== null) {
        markQuit(game, userId);
        games.changed(game);
      }
    }
    return ok({});
  });
}
