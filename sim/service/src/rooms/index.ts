import type { GameStore } from '../games/store.js';
import type { Service } from '../host.js';
import { registerRoomControls } from './control.js';
import { roomMapOf } from './maps.js';
import { registerRoomRpcs, registerRoomSocketHandlers } from './socket.js';

// Rooms: authoritative matches, `room.create` and the rooms' test controls (each node adds the
// match listing of rooms/listing.ts). A started room game becomes a game of the game road.
export function registerRooms(service: Service, games: GameStore): void {
  const rooms = service.rooms;
  rooms.findMap = (sha256) => roomMapOf(service.maps, sha256);
  rooms.gameStarted = (game) => {
    games.create({
      id: game.gameId,
      players: game.players,
      map: { sha256: game.map.sha256, scenario: 'spawnmap.map', name: game.map.name },
      relay: rooms.relay,
      spawnExtra: rooms.spawnExtra,
      mode: game.mode,
      queue: game.queue,
    });
  };
  registerRoomSocketHandlers(service.socketHandlers, rooms);
  registerRoomRpcs(service.rpc, rooms);
  service.socketHandlers.onClose((connection) => rooms.socketClosed(connection.caller.userId, connection.id));
  registerRoomControls(service.controlRoutes, rooms);
  service.resetHooks.push(() => rooms.reset());
}
