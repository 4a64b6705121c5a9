import type { Service } from '../service.js';
import { registerRoomControls } from './control.js';
import { registerMatchListing } from './listing.js';
import { registerRoomRpcs, registerRoomSocketHandlers } from './socket.js';

// Rooms: authoritative matches, `room.create`, the match listing and the rooms' test controls.
export function registerRooms(service: Service): void {
  const rooms = service.rooms;
  registerRoomSocketHandlers(service.socketHandlers, rooms);
  registerRoomRpcs(service.rpc, rooms);
  service.onSocketClosed((connection) => rooms.socketClosed(connection.caller.userId, connection.id));
  service.onNode((node) => registerMatchListing(node.router, rooms, node));
  service.onControl((router) => registerRoomControls(router, rooms));
  service.onReset(() => rooms.reset());
}
