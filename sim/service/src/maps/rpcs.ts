import { ApiError, GrpcCode, invalidRequest } from '../errors.js';
import type { RpcContext, RpcRegistry } from '../host.js';
import { payloadObject } from '../rpc/registry.js';
import { chunkBytes, mapCode, mapError, maxMapBytes, type MapCatalogue, type StoredMap } from './catalogue.js';
import { readMapFacts, sha256Of } from './mapFile.js';

const digestPattern = /^[0-9a-f]{64}$/;

function digestOf(fields: Record<string, unknown>): string {
  if (typeof fields.sha256 !== 'string' || !digestPattern.test(fields.sha256)) throw invalidRequest();
  return fields.sha256;
}

function wholeNumber(value: unknown, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) throw invalidRequest();
  return value;
}

// Strict base64url without padding: any other text is a broken chunk.
function chunkBytesOf(data: unknown): Buffer {
  if (typeof data !== 'string' || !/^[A-Za-z0-9_-]*$/.test(data)) throw mapError(mapCode.invalidChunk);
  const bytes = Buffer.from(data, 'base64url');
  if (bytes.toString('base64url') !== data) throw mapError(mapCode.invalidChunk);
  return bytes;
}

const optionalText = (value: unknown): string => {
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw invalidRequest();
  return value.trim();
};

const mapsOf = (context: RpcContext): MapCatalogue => context.service.maps;

function uploadState(received: number): Record<string, unknown> {
  return { received, status: 'pending' };
}

function readyAnswer(context: RpcContext, map: StoredMap): Record<string, unknown> {
  return { ...mapsOf(context).record(map, context.caller.userId), received: map.bytes.length };
}

// Finishes an upload whose bytes are all in: checks the digest and the map, then catalogues it.
function finish(context: RpcContext, sha256: string): Record<string, unknown> {
  const maps = mapsOf(context);
  const upload = maps.uploads.get(sha256)!;
  maps.uploads.delete(sha256);
  const bytes = Buffer.concat(upload.pieces);
  if (sha256Of(bytes) !== sha256) throw mapError(mapCode.digest);
  const facts = readMapFacts(bytes);
  if (!facts) throw mapError(mapCode.invalidMap);
  const map: StoredMap = {
    ...facts,
    sha256,
    bytes,
    official: false,
    public: false,
    uploaderId: context.caller.userId,
    uploader: context.caller.username,
    createdAt: new Date().toISOString(),
    plays: 0,
    uniquePlayers: 0,
    gameModes: [],
    removed: false,
  };
  maps.maps.set(sha256, map);
  return readyAnswer(context, map);
}

function matchesQuery(map: StoredMap, search: string, mode: string): boolean {
  if (search && !map.name.toLowerCase().includes(search.toLowerCase())) return false;
  if (!mode) return true;
  return (map.gameModes.length > 0 ? map.gameModes : ['standard']).includes(mode);
}

const sorts: Record<string, (a: StoredMap, b: StoredMap) => number> = {
  plays: (a, b) => b.plays - a.plays || a.name.localeCompare(b.name),
  newest: (a, b) => b.createdAt.localeCompare(a.createdAt) || a.name.localeCompare(b.name),
  name: (a, b) => a.name.localeCompare(b.name),
  players: (a, b) => b.players - a.players || a.name.localeCompare(b.name),
};

const scopes: Record<string, (map: StoredMap, userId: string) => boolean> = {
  '': () => true,
  all: () => true,
  official: (map) => map.official,
  player: (map) => !map.official && map.public,
  mine: (map, userId) => map.uploaderId === userId,
};

export function registerMapRpcs(registry: RpcRegistry): void {
  // {sha256, byte_length}: starts or resumes an upload; a map held whole answers its record.
  registry.register('map.begin', (context, payload) => {
    const fields = payloadObject(payload);
    const sha256 = digestOf(fields);
    if (typeof fields.byte_length !== 'number' || !Number.isInteger(fields.byte_length) || fields.byte_length < 1) throw invalidRequest();
    const byteLength = fields.byte_length;
    if (byteLength > maxMapBytes) throw mapError(mapCode.tooLarge);
    const maps = mapsOf(context);
    const held = maps.maps.get(sha256);
    if (held?.removed) throw mapError(mapCode.removed, GrpcCode.FailedPrecondition);
    if (held) return readyAnswer(context, held);
    const upload = maps.uploads.get(sha256);
    if (upload && upload.byteLength !== byteLength) {
      maps.uploads.delete(sha256);
      throw mapError(mapCode.changed, GrpcCode.FailedPrecondition);
    }
    if (!upload) maps.uploads.set(sha256, { sha256, byteLength, uploaderId: context.caller.userId, pieces: [], received: 0 });
    return uploadState(upload?.received ?? 0);
  });

  // {sha256, offset, data}: the next piece of an upload, at exactly the offset received so far.
  registry.register('map.chunk', (context, payload) => {
    const fields = payloadObject(payload);
    const sha256 = digestOf(fields);
    const offset = wholeNumber(fields.offset, 0, maxMapBytes);
    const upload = mapsOf(context).uploads.get(sha256);
    if (!upload) {
      const held = mapsOf(context).maps.get(sha256);
      if (held && !held.removed) return readyAnswer(context, held);
      throw mapError(mapCode.invalidChunk);
    }
    if (offset !== upload.received) throw mapError(mapCode.offset, GrpcCode.FailedPrecondition);
    const bytes = chunkBytesOf(fields.data);
    if (bytes.length === 0 || bytes.length > chunkBytes || offset + bytes.length > upload.byteLength) throw mapError(mapCode.invalidChunk);
    upload.pieces.push(bytes);
    upload.received += bytes.length;
    const faults = mapsOf(context).faults;
    if (faults.failChunkAt === offset) {
      delete faults.failChunkAt;
      throw new ApiError(GrpcCode.Unavailable, 'injected failure');
    }
    if (upload.received < upload.byteLength) return uploadState(upload.received);
    return finish(context, sha256);
  });

  // {sha256}: the record of a finished map; any signed-in player may read it (rooms share maps).
  registry.register('map.get', (context, payload) => {
    const map = mapsOf(context).readable(digestOf(payloadObject(payload)));
    return mapsOf(context).record(map, context.caller.userId);
  });

  // {sha256}: a path on this node from which the file streams.
  registry.register('map.ticket', (context, payload) => {
    const map = mapsOf(context).readable(digestOf(payloadObject(payload)));
    return { url: `/qelm/maps/download?ticket=${encodeURIComponent(mapsOf(context).issueTicket(map.sha256))}` };
  });

  // {sha256, offset, length}: up to one chunk of the file.
  registry.register('map.download', (context, payload) => {
    const fields = payloadObject(payload);
    const map = mapsOf(context).readable(digestOf(fields));
    const offset = wholeNumber(fields.offset, 0, map.bytes.length);
    const length = wholeNumber(fields.length, 1, chunkBytes);
    const end = Math.min(map.bytes.length, offset + length);
    return { data: map.bytes.subarray(offset, end).toString('base64url'), complete: end >= map.bytes.length };
  });

  // {search, mode, offset, limit}: maps the caller may pick, by name.
  registry.register('map.list', (context, payload) => {
    const fields = payloadObject(payload);
    const search = optionalText(fields.search);
    const mode = optionalText(fields.mode);
    const offset = fields.offset === undefined ? 0 : wholeNumber(fields.offset, 0, Number.MAX_SAFE_INTEGER);
    const limit = fields.limit === undefined ? 50 : wholeNumber(fields.limit, 1, 100);
    const { userId } = context.caller;
    const maps = [...mapsOf(context).maps.values()]
      .filter((map) => mapsOf(context).visibleTo(map, userId) && matchesQuery(map, search, mode))
      .sort(sorts.name);
    return { maps: maps.slice(offset, offset + limit).map((map) => mapsOf(context).record(map, userId)) };
  });

  // {scope, search, mode, sort, offset, limit}: a page of the library and the total.
  registry.register('map.library', (context, payload) => {
    const fields = payloadObject(payload);
    const scope = optionalText(fields.scope);
    const sort = optionalText(fields.sort) || 'plays';
    const inScope = scopes[scope];
    const order = sorts[sort];
    if (!inScope || !order) throw invalidRequest();
    const search = optionalText(fields.search);
    const mode = optionalText(fields.mode);
    const offset = fields.offset === undefined ? 0 : wholeNumber(fields.offset, 0, Number.MAX_SAFE_INTEGER);
    const limit = fields.limit === undefined ? 24 : wholeNumber(fields.limit, 1, 100);
    const { userId } = context.caller;
    const maps = [...mapsOf(context).maps.values()]
      .filter((map) => mapsOf(context).visibleTo(map, userId) && inScope(map, userId) && matchesQuery(map, search, mode))
      .sort(order);
    return { maps: maps.slice(offset, offset + limit).map((map) => mapsOf(context).record(map, userId)), total: maps.length };
  });
}
