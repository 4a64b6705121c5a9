import { gunzipSync } from 'node:zlib';
import { invalidRequest } from '../errors.js';
import type { Service } from '../host.js';
import { notFound, ok, readFields } from '../http/router.js';
import { queues } from '../stats/records.js';
import { endPlayedGame } from './ending.js';
import { relayKinds, sha256Hex, type Game, type GameStore, type RelayKind } from './store.js';

// The room types a game is played in.
const roomModes = ['normal', 'custom', 'ranked'];

// Test control of games: create one as a room's start would (players, map, relay kind, extra
// spawn lines), read what its players' launchers reported, end it.

export function describe(game: Game): Record<string, unknown> {
  const replay = game.replay;
  return {
    game_id: game.id,
    state: game.state,
    mode: game.mode,
    queue: game.queue,
    match_id: game.matchId,
    players: game.players,
    spectators: game.spectators,
    room_id: game.roomId,
    cancelled_by: game.cancelledBy,
    finish_reports: game.finishReports,
    keep_alives: game.keepAlives,
    crashes: game.crashes,
    spawned: [...game.spawned.keys()],
    node: game.node,
    engines: Object.fromEntries(game.engines),
    rejoins: game.rejoins,
    abandoned_by: game.abandonedBy,
    replay: replay && {
      uploader: replay.uploader,
      byte_length: replay.bytes.length,
      sha256: replay.sha256,
      content_sha256: sha256Hex(gunzipSync(replay.bytes)),
    },
    replay_uploads: game.replayUploads,
  };
}

// A user's id from his id or his user name.
export function accountIdOf(service: Service, entry: unknown): string {
  if (typeof entry !== 'string') throw invalidRequest();
  const account = service.accounts.get(entry) ?? service.accounts.byUsername(entry);
  if (!account) throw invalidRequest();
  return account.id;
}

export function registerGameControl(service: Service, games: GameStore): void {
  const routes = service.controlRoutes;

  // {players: [user id or user name], map?: {sha256, scenario?, name?}, relay?, spawn_extra?, game_id?,
  //  mode? (normal, custom or ranked; normal by default), queue? (a matchmaking queue, for a ranked game)}
  routes.add('POST', '/__test/games', async (request) => {
    const body = await readFields(request);
    if (!Array.isArray(body.players) || body.players.length === 0) throw invalidRequest();
    const players = body.players.map((entry) => accountIdOf(service, entry));
    const relay = (body.relay ?? 'none') as RelayKind;
    if (!relayKinds.includes(relay)) throw invalidRequest();
    const map = (body.map ?? {}) as Record<string, unknown>;
    const sha256 = typeof map.sha256 === 'string' ? map.sha256 : '';
    if (sha256 !== '' && !/^[0-9a-f]{64}$/.test(sha256)) throw invalidRequest();
    const mode = body.mode ?? 'normal';
    const queue = body.queue ?? '';
    if (typeof mode !== 'string' || !roomModes.includes(mode)) throw invalidRequest();
    if (typeof queue !== 'string' || (queue !== '' && (mode !== 'ranked' || !(queues as readonly string[]).includes(queue)))) throw invalidRequest();
    const game = games.create({
      ...(typeof body.game_id === 'string' ? { id: body.game_id } : {}),
      players,
      map: {
        sha256,
        scenario: typeof map.scenario === 'string' ? map.scenario : 'spawnmap.map',
        name: typeof map.name === 'string' ? map.name : 'Test map',
      },
      relay,
      spawnExtra: typeof body.spawn_extra === 'string' ? body.spawn_extra : '',
      mode,
      queue,
    });
    return ok(describe(game));
  });

  routes.add('GET', '/__test/games/{id}', (request) => {
    const game = games.get(request.params.id!);
    return game ? ok(describe(game)) : notFound();
  });

  // The service ends the game (a room's game: its room reports it finished).
  routes.add('POST', '/__test/games/{id}/end', (request) => {
    const game = games.get(request.params.id!);
    if (!game) return notFound();
    if (endPlayedGame(service, game)) games.changed(game);
    return ok(describe(game));
  });
}
