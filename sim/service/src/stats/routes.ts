import { invalidRequest } from '../errors.js';
import type { Service } from '../host.js';
import { ok, type Router } from '../http/router.js';
import { leaderboardPage } from './procedures.js';

const count = (text: string | null): number => {
  if (text === null || !/^\d{1,9}$/.test(text)) throw invalidRequest();
  return Number(text);
};

// GET /qelm/leaderboard?queue=&season=&offset=: the leaderboard for visitors who are not signed in.
export function registerStatsRoutes(router: Router, service: Service): void {
  router.add('GET', '/qelm/leaderboard', (request) => {
    const { query } = request;
    const fields = { queue: query.get('queue') ?? '', season: count(query.get('season') ?? '0'), offset: count(query.get('offset') ?? '0') };
    return ok(leaderboardPage(service.stats, fields, ''));
  });
}
