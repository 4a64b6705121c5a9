import { invalidRequest } from '../errors.js';
import type { Service } from '../host.js';
import { ok, readFields, type Router } from '../http/router.js';
import { replayTextPattern } from '../replays/store.js';
import { queues, type LeaderboardRecord, type Standing, type StoredGame } from './records.js';

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

function checkGame(value: unknown): StoredGame {
  if (!isObject(value) || typeof value.game_id !== 'string' || value.game_id === '' || !Array.isArray(value.players)) throw invalidRequest();
  if (!value.players.every((p) => isObject(p) && typeof p.user_id === 'string')) throw invalidRequest();
  return { status: 'finished', map_name: '', map_sha256: '', mode: 'normal', ...value } as StoredGame;
}

// Test controls that seed finished games, standings, leaderboards and replays.
export function registerStatsControl(router: Router, service: Service): void {
  // POST /__test/history {games: [...]}: finished games as stored, each with every player's entry (and their rating_delta).
  router.add('POST', '/__test/history', async (request) => {
    const { games } = await readFields(request);
    if (!Array.isArray(games)) throw invalidRequest();
    const checked = games.map(checkGame);
    for (const game of checked) service.stats.record(game);
    return ok({ recorded: checked.length });
  });

  // {user_id, standings: [...]}
  router.add('PUT', '/__test/standings', async (request) => {
    const { user_id: userId, standings } = await readFields(request);
    if (typeof userId !== 'string' || !Array.isArray(standings)) throw invalidRequest();
    service.stats.setStandings(userId, standings as Standing[]);
    return ok();
  });

  // {queue, season, records: [...]}: the season's board in rank order; the highest season seeded
  // is the current one.
  router.add('PUT', '/__test/leaderboard', async (request) => {
    const { queue, season, records } = await readFields(request);
    if (typeof queue !== 'string' || !(queues as readonly string[]).includes(queue)) throw invalidRequest();
    if (typeof season !== 'number' || !Number.isInteger(season) || season < 1 || !Array.isArray(records)) throw invalidRequest();
    service.stats.setBoard(queue, season, records as LeaderboardRecord[]);
    return ok();
  });

  // {game_id, data}: a replay as an upload would keep it (base64url text).
  router.add('POST', '/__test/replays', async (request) => {
    const { game_id: gameId, data } = await readFields(request);
    if (typeof gameId !== 'string' || gameId === '' || typeof data !== 'string' || !replayTextPattern.test(data)) throw invalidRequest();
    service.replays.put(gameId, data);
    return ok();
  });
}
