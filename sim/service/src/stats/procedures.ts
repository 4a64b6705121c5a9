import { ApiError, GrpcCode, invalidRequest } from '../errors.js';
import type { RpcRegistry } from '../host.js';
import { payloadObject } from '../rpc/registry.js';
import { leaderboardPageSize, queues, type StatsBook, type StoredGame } from './records.js';

const maxHistoryPage = 100;

const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 0;

// A stored game as one of its players sees it: that player's result, flags and rating change on
// the record itself, and whether a replay is kept.
export function gameView(game: StoredGame, userId: string, hasReplay: boolean): Record<string, unknown> {
  const own = game.players.find((p) => p.user_id === userId);
  const view: Record<string, unknown> = {
    ...game,
    players: game.players.map(({ rating_delta: _delta, ...player }) => player),
    has_replay: hasReplay,
    spectator: own?.spectator === true,
  };
  if (own?.rating_delta !== undefined) view.rating_delta = own.rating_delta;
  if (own?.result) view.result = own.result;
  if (own?.done) view.done = own.done;
  return view;
}

// One page of a queue's leaderboard; `me` holds the asking player's record, when there is one.
export function leaderboardPage(stats: StatsBook, fields: Record<string, unknown>, userId: string): Record<string, unknown> {
  const { queue, season, offset } = fields;
  if (typeof queue !== 'string' || !(queues as readonly string[]).includes(queue)) throw invalidRequest();
  if (!isCount(season) || !isCount(offset)) throw invalidRequest();
  const limit = fields.limit === undefined ? leaderboardPageSize : fields.limit;
  if (!isCount(limit) || limit === 0) throw invalidRequest();
  const resolved = stats.seasonOf(season);
  const board = stats.board(queue, resolved);
  return {
    records: board.slice(offset, offset + Math.min(limit, leaderboardPageSize)),
    me: userId === '' ? [] : board.filter((record) => record.user_id === userId),
    season: resolved,
  };
}

const subjectOf = (userId: unknown, caller: string): string => {
  if (typeof userId !== 'string') throw invalidRequest();
  return userId === '' ? caller : userId;
};

export function registerStatsProcedures(registry: RpcRegistry): void {
  // {user_id, before, limit}: the user's games, newest first, that started before `before`.
  registry.register('stats.history', ({ caller, service }, payload) => {
    const fields = payloadObject(payload);
    const userId = subjectOf(fields.user_id, caller.userId);
    const { before, limit } = fields;
    if (!isCount(before)) throw new ApiError(GrpcCode.InvalidArgument, 'invalid_cursor');
    if (!isCount(limit) || limit === 0 || limit > maxHistoryPage) throw invalidRequest();
    const games = service.stats.gamesOf(userId, before, limit);
    return { games: games.map((game) => gameView(game, userId, service.replays.has(game.game_id))) };
  });

  registry.register('stats.summary', ({ caller, service }, payload) =>
    service.stats.summaryOf(subjectOf(payloadObject(payload).user_id, caller.userId)),
  );

  registry.register('stats.standings', ({ caller, service }, payload) => ({
    standings: service.stats.standingsOf(subjectOf(payloadObject(payload).user_id, caller.userId)),
  }));

  registry.register('leaderboard.list', ({ caller, service }, payload) => leaderboardPage(service.stats, payloadObject(payload), caller.userId));
}
