import { ok, type Router } from '../http/router.js';
import type { NodeRuntime } from '../node.js';
import type { RoomRegistry } from './registry.js';

// GET /v2/match: this node's rooms, filtered by `+label.<field>:<value>` terms of the query.
export function registerMatchListing(router: Router, rooms: RoomRegistry, node: NodeRuntime): void {
  router.add('GET', '/v2/match', (request) => {
    const terms = (request.query.get('query') ?? '')
      .split(/\s+/)
      .map((term) => /^\+label\.([a-z_]+):(.*)$/.exec(term))
      .filter((m): m is RegExpExecArray => m !== null);
    const limit = Math.min(Math.max(Number(request.query.get('limit') ?? 100) || 100, 1), 100);
    const minSize = Number(request.query.get('min_size') ?? 0) || 0;
    const maxSize = Number(request.query.get('max_size') ?? 100) || 100;
    const matches = rooms
      .all()
      .filter((room) => rooms.get(room.id, node) && !room.closed)
      .map((room) => ({ room, label: room.label(), size: room.presenceCount() }))
      .filter(({ label, size }) => {
        const fields = JSON.parse(label) as Record<string, unknown>;
        return size >= minSize && size <= maxSize && terms.every(([, field, value]) => String(fields[field!]) === value);
      })
      .slice(0, limit)
      .map(({ room, label, size }) => ({ match_id: room.id, authoritative: true, label, size, tick_rate: 10, handler_name: 'room' }));
    return ok({ matches });
  });
}
