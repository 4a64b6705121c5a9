import type { Service } from '../host.js';
import { registerGameControl } from './control.js';
import { registerRelayRoutes } from './relay.js';
import { registerRejoin } from './rejoin.js';
import { registerGameRpcs } from './rpcs.js';
import { GameStore } from './store.js';

// Games, their relay and replays: procedures, each node's relay routes and the test control.
export function registerGames(service: Service): GameStore {
  const games = new GameStore();
  registerGameRpcs(service.rpc, service, games);
  for (const node of service.nodes) registerRelayRoutes(node.router, games);
  registerGameControl(service, games);
  registerRejoin(service, games);
  service.resetHooks.push(() => games.clear());
  service.kept.add('games', games);
  return games;
}
