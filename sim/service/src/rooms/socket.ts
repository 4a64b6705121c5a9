import { ApiError, GrpcCode } from '../errors.js';
import type { RpcRegistry, SocketConnection, SocketHandlers } from '../host.js';
import { payloadObject } from '../rpc/registry.js';
import { RealtimeError } from '../socket/handlers.js';
import { RoomCode } from './protocol.js';
import type { RoomRegistry } from './registry.js';
import { Refusal, type RoomPeer } from './room.js';
import { modesOfMap } from './rules.js';

// The realtime side of rooms: joining, leaving and match data over the socket, and `room.create`.

const MatchCode = { notFound: 4, joinRejected: 5 } as const;
const matchNotFound = (): RealtimeError => new RealtimeError(MatchCode.notFound, 'Match not found');

function peerOf(connection: SocketConnection, matchId: string): RoomPeer {
  return {
    userId: connection.caller.userId,
    sessionId: connection.id,
    send: (op, payload) =>
      connection.send({
        match_data: { match_id: matchId, op_code: String(op), data: Buffer.from(JSON.stringify(payload), 'utf8').toString('base64'), reliable: true },
      }),
  };
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

export function registerRoomSocketHandlers(handlers: SocketHandlers, rooms: RoomRegistry): void {
  handlers.register('match_join', (connection, body) => {
    const { match_id, metadata } = (body ?? {}) as { match_id?: unknown; metadata?: Record<string, unknown> };
    if (typeof match_id !== 'string') throw new RealtimeError(3, 'Match ID or token must be set');
    const room = rooms.get(match_id, connection.node);
    if (!room || room.closed) throw matchNotFound();
    try {
      room.join(peerOf(connection, match_id), connection.caller.username, { build: text(metadata?.build), password: text(metadata?.password) });
    } catch (error) {
      if (error instanceof Refusal) throw new RealtimeError(MatchCode.joinRejected, error.code);
      throw error;
    }
    const self = { user_id: connection.caller.userId, session_id: connection.caller.sessionId, username: connection.caller.username };
    return { match: { match_id, authoritative: true, label: room.label(), size: room.presenceCount(), presences: [], self } };
  });

  handlers.register('match_leave', (connection, body) => {
    const matchId = (body as { match_id?: unknown } | null)?.match_id;
    if (typeof matchId === 'string') rooms.get(matchId, connection.node)?.leave(connection.caller.userId);
  });

  // Match data has no reply: data for an unknown match, or badly encoded, is dropped.
  handlers.register('match_data_send', (connection, body) => {
    const { match_id, op_code, data } = (body ?? {}) as { match_id?: unknown; op_code?: unknown; data?: unknown };
    const op = Number(op_code);
    if (typeof match_id !== 'string' || !Number.isInteger(op)) return;
    const room = rooms.get(match_id, connection.node);
    if (!room) return;
    room.handle(connection.caller.userId, op, Buffer.from(text(data), 'base64'));
  });
}

const digestPattern = /^[0-9a-f]{64}$/;

const refuse = (code: string): ApiError => new ApiError(GrpcCode.InvalidArgument, code);

export function registerRoomRpcs(registry: RpcRegistry, rooms: RoomRegistry): void {
  // {name, mode, game_mode, password, map_sha256, capacity, build} -> {room_id}
  registry.register('room.create', ({ caller, service, node }, payload) => {
    const p = payloadObject(payload);
    const name = text(p.name).trim();
    if (name === '' || [...name].length > 48) throw refuse(RoomCode.invalidName);
    if (p.mode !== 'normal' && p.mode !== 'custom') throw refuse(RoomCode.invalidRoom);
    const password = text(p.password);
    if ([...password].length > 64) throw refuse(RoomCode.invalidRoom);
    const sha256 = text(p.map_sha256);
    if (!digestPattern.test(sha256)) throw refuse('invalid_map');
    const capacity = p.capacity;
    if (typeof capacity !== 'number' || !Number.isInteger(capacity) || capacity < 2 || capacity > 30) throw refuse(RoomCode.invalidRoom);
    const build = text(p.build);
    const allowed = service.config.allowed_builds ?? [];
    if (build === '' || (allowed.length > 0 && !allowed.includes(build))) throw refuse(RoomCode.buildMismatch);
    const map = rooms.findMap(sha256);
    if (!map) throw new ApiError(GrpcCode.NotFound, 'not_found');
    const gameMode = p.game_mode ?? 1;
    if (typeof gameMode !== 'number' || !modesOfMap(map).includes(gameMode)) throw refuse(RoomCode.invalidMode);
    const room = rooms.create(node, { userId: caller.userId, name: caller.username }, { name, mode: p.mode, gameMode, password, map, capacity: Math.min(capacity, map.players), build });
    return { room_id: room.id };
  });
}
