import { ApiError, GrpcCode } from '../errors.js';
import type { ServiceNode } from '../host.js';
import { requireCaller } from '../http/auth-header.js';
import { ok, type HttpRequest, type Router } from '../http/router.js';
import type { RoomRegistry } from './registry.js';

const invalid = (message: string): ApiError => new ApiError(GrpcCode.InvalidArgument, message);

// A whole-number query parameter, or the default when absent.
function whole(request: HttpRequest, name: string, fallback: number): number {
  const text = request.query.get(name);
  if (text === null) return fallback;
  if (!/^-?\d{1,9}$/.test(text)) throw invalid(`invalid ${name}`);
  return Number(text);
}

// The server's checks of the listing's parameters: the limit (1 when absent) is 1 to 100, the sizes
// are ordered, and label and query filters are for authoritative matches only.
function listingParameters(request: HttpRequest) {
  const limit = whole(request, 'limit', 1);
  if (limit < 1 || limit > 100) throw invalid('Invalid limit - limit must be between 1 and 100.');
  const relayed = request.query.get('authoritative') === 'false';
  if (relayed && request.query.has('label')) throw invalid('Label filtering is not supported for non-authoritative matches.');
  if (relayed && request.query.has('query')) throw invalid('Query filtering is not supported for non-authoritative matches.');
  const minSize = whole(request, 'min_size', 0);
  const maxSize = whole(request, 'max_size', Number.MAX_SAFE_INTEGER);
  if (minSize < 0) throw invalid('Invalid minimum size - minimum size must be >= 0.');
  if (maxSize < 1) throw invalid('Invalid maximum size - maximum size must be >= 1.');
  if (minSize > maxSize) throw invalid('Invalid maximum size - maximum size must be greater than or equal to minimum size.');
  const terms = (request.query.get('query') ?? '')
    .split(/\s+/)
    .map((term) => /^\+label\.([a-z_]+):(.*)$/.exec(term))
    .filter((m): m is RegExpExecArray => m !== null);
  return { limit, relayed, minSize, maxSize, terms };
}

// GET /v2/match (signed in): this node's rooms, filtered by `+label.<field>:<value>` terms of the
// query. Rooms are authoritative matches: a listing of relayed matches finds none.
export function registerMatchListing(router: Router, rooms: RoomRegistry, node: ServiceNode): void {
  router.add('GET', '/v2/match', (request) => {
    requireCaller(request, node.service.sessions);
    const { limit, relayed, minSize, maxSize, terms } = listingParameters(request);
    if (relayed) return ok({ matches: [] });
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
