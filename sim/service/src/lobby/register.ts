import { invalidRequest } from '../errors.js';
import type { Service } from '../host.js';
import { ok, readFields } from '../http/router.js';
import { payloadObject } from '../rpc/registry.js';
import { listRooms, roomFiltersOf } from './rooms.js';
import { serverStats, type Announcement } from './stats.js';
import { LobbyWatch } from './watch.js';

// The lobby: the room list (`lobby.rooms`), its live stream (`lobby.watch`, socket only), the
// node statistics with the announcement (`GET /qelm/stats`) and the announcement's test control.
// The lobby chat is the plain room channel "lobby.global".
export function registerLobby(service: Service): void {
  const watch = new LobbyWatch(service);
  let announcement: Announcement | null = null;

  service.rooms.watchers.push((room) => watch.roomChanged(room));
  service.socketHandlers.onClose((connection) => watch.closed(connection));

  // {build, mode, state, map, limit}: {rooms: [{id, label}]}.
  service.rpc.register('lobby.rooms', ({ service: s, node }, payload) => ({ rooms: listRooms(s, node, roomFiltersOf(payloadObject(payload))) }));

  // {watch}: puts the calling socket on the room list's stream, or takes it off.
  service.rpc.register('lobby.watch', ({ connection }, payload) => {
    const on = payloadObject(payload).watch;
    if (!connection || typeof on !== 'boolean') throw invalidRequest();
    watch.set(connection, on);
    return { watch: on };
  });

  for (const node of service.nodes) node.router.add('GET', '/qelm/stats', () => ok(serverStats(service, announcement)));

  // {text, level?, updated_at?}: sets the announcement (updated_at defaults to now); an empty or
  // missing text removes it.
  service.controlRoutes.add('PUT', '/__test/lobby/announcement', async (request) => {
    const { text, level, updated_at: updatedAt } = await readFields(request);
    if (text === undefined || text === '') {
      announcement = null;
      return ok({});
    }
    if (typeof text !== 'string' || (level !== undefined && typeof level !== 'string') || (updatedAt !== undefined && typeof updatedAt !== 'number')) {
      throw invalidRequest();
    }
    announcement = { text, level: level ?? 'info', updated_at: updatedAt ?? Date.now() };
    return ok({ announcement });
  });

  service.resetHooks.push(() => {
    watch.clear();
    announcement = null;
  });
}
