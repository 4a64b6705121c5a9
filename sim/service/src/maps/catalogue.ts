import { randomBytes } from 'node:crypto';
import { ApiError, GrpcCode } from '../errors.js';
import { isNumber, isRecord, isString, isStringArray, takeEach } from '../state/shape.js';
import type { MapFacts } from './mapFile.js';

// The service's maps: finished maps with their bytes and facts, uploads under way per digest,
// and download tickets.

export const maxMapBytes = 8 * 1024 * 1024;
export const chunkBytes = 1024 * 1024;
export const ticketSeconds = 300;

export interface StoredMap extends MapFacts {
  sha256: string;
  bytes: Buffer;
  official: boolean;
  public: boolean;
  uploaderId: string;
  uploader: string;
  createdAt: string;
  lastPlayedAt?: string;
  plays: number;
  uniquePlayers: number;
  // The accounts that played a game on it here (a seeded map's earlier players are only counted).
  playedBy?: string[];
  gameModes: string[];
  removed: boolean;
  // The service holds no picture of the map (the thumbnail route answers 404).
  noThumbnail?: boolean;
  // The size the record declares when it differs from the bytes held (a service passes on
  // what its catalogue says).
  declaredLength?: number;
  // The co-op settings, passed on as the catalogue holds them.
  coop?: { coop_ais?: unknown; coop_players?: unknown; coop_enemies?: unknown };
}

export interface Upload {
  sha256: string;
  byteLength: number;
  uploaderId: string;
  pieces: Buffer[];
  received: number;
}

// What tests can make the service do wrong.
export interface MapFaults {
  // The ticket stream sends bytes with one byte changed.
  corruptStream?: boolean;
  // Records leave out byte_length.
  omitByteLength?: boolean;
  // The next map.chunk at this offset fails once, after the service took its bytes.
  failChunkAt?: number;
}

// A map as the state folder holds it, or null when it does not read as one.
function storedMapOf(entry: unknown): StoredMap | null {
  if (!isRecord(entry) || !Buffer.isBuffer(entry.bytes) || !/^[0-9a-f]{64}$/.test(String(entry.sha256))) return null;
  if (![entry.name, entry.theater, entry.uploaderId, entry.uploader, entry.createdAt].every(isString)) return null;
  if (![entry.players, entry.width, entry.height, entry.plays, entry.uniquePlayers].every(isNumber)) return null;
  if (![entry.official, entry.public, entry.removed].every((flag) => typeof flag === 'boolean') || !isStringArray(entry.gameModes)) return null;
  // Files written before maps counted their distinct players have no list of them.
  if (entry.playedBy !== undefined && !isStringArray(entry.playedBy)) return null;
  return entry as unknown as StoredMap;
}

export const mapCode = {
  invalidMap: 'invalid_map',
  tooLarge: 'map_too_large',
  digest: 'map_digest',
  removed: 'map_removed',
  pending: 'map_pending',
  offset: 'map_offset',
  invalidChunk: 'invalid_map_chunk',
  changed: 'map_changed',
  notFound: 'not_found',
} as const;

export const mapError = (code: string, grpc: number = GrpcCode.InvalidArgument): ApiError => new ApiError(grpc as GrpcCode, code);

export class MapCatalogue {
  readonly maps = new Map<string, StoredMap>();
  readonly uploads = new Map<string, Upload>();
  private readonly tickets = new Map<string, { sha256: string; expires: number }>();
  faults: MapFaults = {};

  clear(): void {
    this.maps.clear();
    this.uploads.clear();
    this.tickets.clear();
    this.faults = {};
  }

  // The finished maps as plain data, for the state folder (their bytes are files of their own).
  // Uploads under way and download tickets are not kept.
  save(): unknown {
    return [...this.maps.values()];
  }

  // The maps of the state folder, over the ones held (the official catalogue a start seeds);
  // answers how many did not read.
  restore(saved: unknown): number {
    if (!Array.isArray(saved)) throw new Error('not a list of maps');
    return takeEach(saved, (entry) => {
      const map = storedMapOf(entry);
      if (map) this.maps.set(map.sha256, map);
      return map !== null;
    });
  }

  // A finished map that may be read; removed maps and maps still uploading are refused.
  readable(sha256: string): StoredMap {
    const map = this.maps.get(sha256);
    if (map?.removed) throw mapError(mapCode.removed, GrpcCode.NotFound);
    if (map) return map;
    if (this.uploads.has(sha256)) throw mapError(mapCode.pending, GrpcCode.FailedPrecondition);
    throw mapError(mapCode.notFound, GrpcCode.NotFound);
  }

  issueTicket(sha256: string): string {
    const ticket = randomBytes(18).toString('base64url');
    this.tickets.set(ticket, { sha256, expires: Date.now() + ticketSeconds * 1000 });
    return ticket;
  }

  // The map a ticket opens, or null when the ticket is unknown or has expired.
  redeem(ticket: string): StoredMap | null {
    const entry = this.tickets.get(ticket);
    if (!entry || entry.expires < Date.now()) {
      this.tickets.delete(ticket);
      return null;
    }
    const map = this.maps.get(entry.sha256);
    return map && !map.removed ? map : null;
  }

  // A game played on the map ended: one more play, its players among the distinct ones, and the
  // time of the last game. A map the catalogue no longer holds is left alone.
  recordPlay(sha256: string, userIds: readonly string[], at: string): void {
    const map = this.maps.get(sha256);
    if (!map) return;
    map.plays += 1;
    map.lastPlayedAt = at;
    const playedBy = new Set(map.playedBy ?? []);
    for (const userId of userIds) {
      if (playedBy.has(userId)) continue;
      playedBy.add(userId);
      map.uniquePlayers += 1;
    }
    map.playedBy = [...playedBy];
  }

  // A map is listed for its uploader, and for everyone once official or public.
  visibleTo(map: StoredMap, userId: string): boolean {
    return !map.removed && (map.official || map.public || map.uploaderId === userId);
  }

  // The map as the page sees it.
  record(map: StoredMap, userId: string): Record<string, unknown> {
    const record: Record<string, unknown> = {
      sha256: map.sha256,
      name: map.name,
      byte_length: map.declaredLength ?? map.bytes.length,
      status: 'ready',
      players: map.players,
      official: map.official,
      public: map.public,
      mine: map.uploaderId === userId,
      width: map.width,
      height: map.height,
      theater: map.theater,
      game_modes: map.gameModes,
      uploader: map.uploader,
      uploader_id: map.uploaderId,
      created_at: map.createdAt,
      plays: map.plays,
      unique_players: map.uniquePlayers,
    };
    if (map.lastPlayedAt) record.last_played_at = map.lastPlayedAt;
    Object.assign(record, map.coop);
    if (map.official) {
      delete record.uploader;
      delete record.uploader_id;
    }
    if (this.faults.omitByteLength) delete record.byte_length;
    return record;
  }
}
