import { endPlayedGame, nobodyPlays } from '../games/ending.js';
import type { GameStore } from '../games/store.js';
import type { Service } from '../host.js';
import { registerRoomControls } from './control.js';
import { roomMapOf } from './maps.js';
import { registerRoomRpcs, registerRoomSocketHandlers } from './socket.js';

// Rooms: authoritative matches, `room.create` and the rooms' test controls (each node adds the
// match listing of rooms/listing.ts). A started room game becomes a game of the game road.
export function registerRooms(service: Service, games: GameStore): void {
  const rooms = service.rooms;
  rooms.relay = rooms.defaultRelay = service.settings.roomRelay;
  rooms.findMap = (sha256) => roomMapOf(service.maps, sha256);
  rooms.gameStarted = (game) => {
    games.create({
      id: game.gameId,
      players: game.players,
      spectators: game.spectators,
      roomId: game.roomId,
      map: { sha256: game.map.sha256, scenario: 'spawnmap.map', name: game.map.name },
      relay: rooms.relay,
      spawnExtra: rooms.spawnExtra,
      mode: game.mode,
      queue: game.queue,
      seats: game.seats,
      playOutMs: service.settings.playOutMs,
    });
  };
  // The room reports its game's end: a finished game enters the history, an aborted one is off.
  rooms.gameEnded = (gameId, status) => {
    const game = games.get(gameId);
    if (!game) return;
    if (status === 'finished') endPlayedGame(service, game);
    else if (game.state === 'playing') game.state = 'cancelled';
  };
  // A room's game ends by itself once nobody plays it: the room hears of it and opens again. A game
  // without a room (made by test control) ends once every player reported a result or quit; an
  // engine that is gone keeps its seat there, to be taken back. A room's game that a player's
  // launcher called off is aborted, and the room opens again.
  games.watchers.push((game) => {
    const over = game.roomId === '' ? game.players.every((player) => game.done.has(player)) : nobodyPlays(game);
    if (game.state === 'playing' && over) endPlayedGame(service, game);
    if (game.roomId === '') return;
    const room = rooms.find(game.roomId);
    if (game.state === 'ended' && room?.gameId === game.id) room.endGame('finished');
    if (game.state === 'cancelled' && room?.gameId === game.id) room.endGame('aborted', 'start_cancelled');
  });
  registerRoomSocketHandlers(service.socketHandlers, rooms);
  registerRoomRpcs(service.rpc, rooms);
  service.socketHandlers.onClose((connection) => rooms.socketClosed(connection.caller.userId, connection.id));
  registerRoomControls(service.controlRoutes, rooms);
  service.resetHooks.push(() => rooms.reset());
}
