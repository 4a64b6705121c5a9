import type { Service } from '../host.js';
import { registerSocialRpcs } from './rpc.js';
import { registerSocialSocketHandlers } from './socket.js';

// Friends, status, chat channels and notifications: the procedures and socket messages (each
// node adds the REST routes of social/routes.ts).
export function registerSocial(service: Service): void {
  service.social.roomLookup = (roomId) => {
    const room = service.rooms.find(roomId);
    return room && !room.closed ? { name: room.name } : null;
  };
  registerSocialRpcs(service.rpc);
  registerSocialSocketHandlers(service, service.socketHandlers);
}
