import { ApiError, GrpcCode, invalidRequest } from '../errors.js';
import type { RpcRegistry } from '../host.js';
import { payloadObject } from '../rpc/registry.js';
import { nodeOfRoomId } from './ids.js';
import { notify } from './notify.js';

// The module's room invitation code.
export const roomInviteCode = 100;

export function registerSocialRpcs(registry: RpcRegistry): void {
  // {user_id, room_id}: invites a mutual friend to a room on one of the service's nodes.
  registry.register('room.invite', ({ caller, service }, payload) => {
    const { user_id: userId, room_id: roomId } = payloadObject(payload);
    if (typeof userId !== 'string' || typeof roomId !== 'string') throw invalidRequest();
    if (!service.social.graph.isMutual(caller.userId, userId)) throw new ApiError(GrpcCode.FailedPrecondition, 'not_friends');
    const node = nodeOfRoomId(roomId);
    const room = node && service.nodes.some((n) => n.name === node) ? service.social.roomLookup(roomId) : null;
    if (room === null) throw new ApiError(GrpcCode.NotFound, 'room_unavailable');
    notify(service, userId, {
      code: roomInviteCode,
      subject: 'Room invitation',
      content: { room_id: roomId, room_name: room.name, from: caller.username },
      senderId: caller.userId,
    });
    return {};
  });

  // {user_ids}: which of these players are present on any node, with their published status.
  registry.register('lobby.presence', ({ service }, payload) => {
    const { user_ids: userIds } = payloadObject(payload);
    if (!Array.isArray(userIds) || userIds.length > 500 || userIds.some((id) => typeof id !== 'string')) throw invalidRequest();
    const players = (userIds as string[]).flatMap((user) => {
      const statuses = service.social.presences.statusesOf(user);
      return statuses.length > 0 ? [{ user, status: statuses.at(-1)! }] : [];
    });
    return { players };
  });
}
