import { invalidRequest } from '../errors.js';
import { notFound, ok, readFields, type Router } from '../http/router.js';
import { relayKinds, type RelayKind } from '../games/store.js';
import type { RoomRegistry } from './registry.js';

// Test controls of the rooms: timings, a room's phase, the end of its game, closing, muting.
export function registerRoomControls(router: Router, rooms: RoomRegistry): void {
  const whole = (value: unknown, min: number): number | undefined => {
    if (value === undefined) return undefined;
    if (typeof value !== 'number' || !Number.isInteger(value) || value < min) throw invalidRequest();
    return value;
  };

  router.add('PUT', '/__test/rooms/timings', async (request) => {
    const body = await readFields(request);
    const graceMs = whole(body.grace_ms, 0);
    const acceptMs = whole(body.accept_ms, 0);
    const emptyMs = whole(body.empty_ms, 0);
    const maxSpectators = whole(body.max_spectators, 0);
    if (body.spawn_extra !== undefined) {
      if (typeof body.spawn_extra !== 'string') throw invalidRequest();
      rooms.spawnExtra = body.spawn_extra;
    }
    if (body.relay !== undefined) {
      if (!relayKinds.includes(body.relay as RelayKind)) throw invalidRequest();
      rooms.relay = body.relay as RelayKind;
    }
    if (graceMs !== undefined) rooms.timings.graceMs = graceMs;
    if (acceptMs !== undefined) rooms.timings.acceptMs = acceptMs;
    if (emptyMs !== undefined) rooms.timings.emptyMs = emptyMs;
    if (maxSpectators !== undefined) rooms.timings.maxSpectators = maxSpectators;
    return ok({ grace_ms: rooms.timings.graceMs, accept_ms: rooms.timings.acceptMs, empty_ms: rooms.timings.emptyMs, max_spectators: rooms.timings.maxSpectators });
  });

  router.add('GET', '/__test/rooms', () => ok({ rooms: rooms.all().map((room) => ({ id: room.id, label: room.label(), state: room.state() })) }));

  const roomOf = (body: Record<string, unknown>) => (typeof body.room_id === 'string' ? rooms.find(body.room_id) : undefined);

  router.add('POST', '/__test/rooms/phase', async (request) => {
    const body = await readFields(request);
    const room = roomOf(body);
    if (!room) return notFound();
    if (!['open', 'connecting', 'playing', 'closed'].includes(body.phase as string)) throw invalidRequest();
    room.setPhase(body.phase as 'open' | 'connecting' | 'playing' | 'closed');
    return ok();
  });

  router.add('POST', '/__test/rooms/end', async (request) => {
    const body = await readFields(request);
    const room = roomOf(body);
    if (!room) return notFound();
    if (body.status !== 'finished' && body.status !== 'aborted') throw invalidRequest();
    room.endGame(body.status, typeof body.code === 'string' ? body.code : '', typeof body.message === 'string' ? body.message : '');
    return ok();
  });

  router.add('POST', '/__test/rooms/close', async (request) => {
    const body = await readFields(request);
    const room = roomOf(body);
    if (!room) return notFound();
    room.close(typeof body.reason === 'string' && body.reason !== '' ? body.reason : undefined);
    return ok();
  });

  router.add('POST', '/__test/rooms/mute', async (request) => {
    const body = await readFields(request);
    if (typeof body.user_id !== 'string') throw invalidRequest();
    if (body.muted === false) rooms.muted.delete(body.user_id);
    else rooms.muted.add(body.user_id);
    return ok();
  });
}
