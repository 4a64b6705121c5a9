import { invalidRequest } from '../errors.js';
import type { Service } from '../host.js';
import { ok, readFields, type Router } from '../http/router.js';
import { maxMapBytes, type StoredMap } from './catalogue.js';
import { makeMapFile, readMapFacts, sha256Of } from './mapFile.js';

const flag = (value: unknown): boolean => value === true;

// Test control for maps: seed finished maps, remove them, and make the service misbehave.
export function registerMapControl(router: Router, service: Service): void {
  // {data? (base64 of the file), name?, players?, width?, height?, theater?, size?, official?,
  //  public?, uploader_id?, uploader?, plays?, unique_players?, game_modes?, created_at?}
  router.add('POST', '/__test/maps', async (request) => {
    const body = await readFields(request);
    const bytes =
      typeof body.data === 'string'
        ? Buffer.from(body.data, 'base64')
        : makeMapFile(
            {
              name: typeof body.name === 'string' ? body.name : undefined,
              players: typeof body.players === 'number' ? body.players : undefined,
              width: typeof body.width === 'number' ? body.width : undefined,
              height: typeof body.height === 'number' ? body.height : undefined,
              theater: typeof body.theater === 'string' ? body.theater : undefined,
            },
            typeof body.size === 'number' ? body.size : 0,
          );
    const facts = readMapFacts(bytes);
    if (!facts || bytes.length > maxMapBytes) throw invalidRequest();
    const map: StoredMap = {
      ...facts,
      sha256: sha256Of(bytes),
      bytes,
      official: flag(body.official),
      public: flag(body.public),
      uploaderId: typeof body.uploader_id === 'string' ? body.uploader_id : '',
      uploader: typeof body.uploader === 'string' ? body.uploader : '',
      createdAt: typeof body.created_at === 'string' ? body.created_at : new Date().toISOString(),
      plays: typeof body.plays === 'number' ? body.plays : 0,
      uniquePlayers: typeof body.unique_players === 'number' ? body.unique_players : 0,
      gameModes: Array.isArray(body.game_modes) ? body.game_modes.filter((m): m is string => typeof m === 'string') : [],
      removed: false,
    };
    service.maps.maps.set(map.sha256, map);
    return ok({ sha256: map.sha256, byte_length: bytes.length, name: map.name });
  });

  // {sha256}: an operator removes the map.
  router.add('POST', '/__test/maps/remove', async (request) => {
    const { sha256 } = await readFields(request);
    const map = typeof sha256 === 'string' ? service.maps.maps.get(sha256) : undefined;
    if (!map) throw invalidRequest();
    map.removed = true;
    return ok();
  });

  // {corrupt_stream?, omit_byte_length?, fail_chunk_at?}: replaces the map faults.
  router.add('PUT', '/__test/maps/faults', async (request) => {
    const body = await readFields(request);
    service.maps.faults = { corruptStream: flag(body.corrupt_stream), omitByteLength: flag(body.omit_byte_length) };
    if (typeof body.fail_chunk_at === 'number') service.maps.faults.failChunkAt = body.fail_chunk_at;
    return ok();
  });

  // What the service holds of uploads under way.
  router.add('GET', '/__test/maps/uploads', () =>
    ok({ uploads: [...service.maps.uploads.values()].map((u) => ({ sha256: u.sha256, byte_length: u.byteLength, received: u.received })) }),
  );
}
