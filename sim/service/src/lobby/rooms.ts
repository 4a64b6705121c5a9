import { invalidRequest } from '../errors.js';
import type { Service, ServiceNode } from '../host.js';
import type { Room } from '../rooms/room.js';

// The filters of `lobby.rooms`: empty texts set no filter.
export interface RoomFilters {
  build: string;
  mode: string;
  state: string;
  map: string;
  limit: number;
}

export const maxRoomListing = 500;

const text = (value: unknown): string => {
  if (value === undefined) return '';
  if (typeof value !== 'string') throw invalidRequest();
  return value;
};

export function roomFiltersOf(fields: Record<string, unknown>): RoomFilters {
  const limit = fields.limit ?? maxRoomListing;
  if (typeof limit !== 'number' || !Number.isInteger(limit) || limit < 1) throw invalidRequest();
  return { build: text(fields.build), mode: text(fields.mode), state: text(fields.state), map: text(fields.map), limit: Math.min(limit, maxRoomListing) };
}

// Whether a room of `roomNode` is seen from `viewer`: every room when the nodes are linked, else
// only the viewer's own node's rooms.
export function seenFrom(service: Service, room: Room, viewer: ServiceNode): boolean {
  return service.config.linked === true || room.id.endsWith(`.${viewer.name}`);
}

function passes(label: Record<string, unknown>, filters: RoomFilters): boolean {
  return (
    (filters.build === '' || label.build === filters.build) &&
    (filters.mode === '' || label.mode === filters.mode) &&
    (filters.state === '' || label.phase === filters.state) &&
    (filters.map === '' || label.map === filters.map)
  );
}

// The labels of the rooms that pass the filters, as the room list shows them.
export function listRooms(service: Service, viewer: ServiceNode, filters: RoomFilters): { id: string; label: string }[] {
  return service.rooms
    .all()
    .filter((room) => !room.closed && seenFrom(service, room, viewer))
    .map((room) => ({ id: room.id, label: room.label() }))
    .filter(({ label }) => passes(JSON.parse(label) as Record<string, unknown>, filters))
    .slice(0, filters.limit);
}
