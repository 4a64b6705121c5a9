import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { gzipSync } from 'node:zlib';
import type { Game } from '../src/games/store.js';
import { playedGameRecord } from '../src/stats/played.js';
import { call, claimsOf, register, rpc, startService, type Running } from './helpers.js';

let running: Running;
before(async () => {
  running = await startService();
});
after(() => running.close());
beforeEach(() => running.service.reset());

const control = (method: string, path: string, body: unknown) => call(running.url, method, `/__test${path}`, { body });

async function player(email: string, name: string): Promise<{ token: string; id: string }> {
  const session = await register(running.url, email, name);
  return { token: session.token, id: claimsOf(session.token).uid as string };
}

const at = (minute: number): string => new Date(Date.UTC(2026, 0, 1, 12, minute)).toISOString();

function duel(id: string, minute: number, a: string, b: string, winner: string | null, extra: object = {}): object {
  const entry = (userId: string) => ({
    user_id: userId,
    name: userId.slice(0, 4),
    ...(winner === null ? {} : { result: { outcome: winner === userId ? 'win' : 'loss' }, rating_delta: winner === userId ? 12.5 : -8 }),
  });
  return {
    game_id: id,
    status: 'finished',
    started_at: at(minute),
    finished_at: at(minute + 10),
    map_name: 'Snow Pass',
    map_sha256: 'a'.repeat(64),
    mode: 'ranked',
    queue: '1v1',
    players: [entry(a), entry(b)],
    ...extra,
  };
}

describe('history', () => {
  it('lists the games newest first, strictly before the cursor, from the asking player\'s side', async () => {
    const me = await player('me@example.com', 'me');
    const other = await player('other@example.com', 'other');
    const games = [1, 2, 3, 4].map((n) => duel(`g${n}`, n * 20, me.id, other.id, n % 2 ? me.id : other.id));
    assert.equal((await control('POST', '/history', { games })).status, 200);
    await control('POST', '/replays', { game_id: 'g3', data: 'H4sIAAAA' });

    const first = await rpc(running.url, me.token, 'stats.history', { user_id: '', before: 0, limit: 2 });
    const page = JSON.parse(first.body.payload).games;
    assert.deepEqual(page.map((g: any) => g.game_id), ['g4', 'g3']);
    assert.deepEqual([page[1].result, page[1].rating_delta, page[1].has_replay, page[0].has_replay], [{ outcome: 'win' }, 12.5, true, false]);
    assert.equal(page[0].players[0].rating_delta, undefined);

    const cursor = Date.parse(page[1].started_at);
    const next = JSON.parse((await rpc(running.url, me.token, 'stats.history', { user_id: '', before: cursor, limit: 2 })).body.payload).games;
    assert.deepEqual(next.map((g: any) => g.game_id), ['g2', 'g1']);

    const theirs = JSON.parse((await rpc(running.url, me.token, 'stats.history', { user_id: other.id, before: 0, limit: 1 })).body.payload).games;
    assert.deepEqual([theirs[0].game_id, theirs[0].result, theirs[0].rating_delta], ['g4', { outcome: 'win' }, 12.5]);
  });

  it('refuses a cursor that is no time and a bad page size', async () => {
    const me = await player('me@example.com', 'me');
    for (const [payload, message] of [
      [{ user_id: '', before: -1, limit: 20 }, 'invalid_cursor'],
      [{ user_id: '', before: 'yesterday', limit: 20 }, 'invalid_cursor'],
      [{ user_id: '', before: 0, limit: 0 }, 'invalid_request'],
      [{ before: 0, limit: 20 }, 'invalid_request'],
    ] as const) {
      const answer = await rpc(running.url, me.token, 'stats.history', payload);
      assert.deepEqual([answer.status, answer.body.message], [400, message], JSON.stringify(payload));
    }
  });
});

describe('summary and standings', () => {
  it('counts finished games played (a left game as a loss), their time and the most played maps', async () => {
    const me = await player('me@example.com', 'me');
    const other = await player('other@example.com', 'other');
    await control('POST', '/history', {
      games: [
        duel('w', 0, me.id, other.id, me.id),
        duel('l', 20, me.id, other.id, other.id, { map_sha256: 'b'.repeat(64), map_name: 'Dunes' }),
        duel('a', 40, me.id, other.id, null, { status: 'aborted' }),
        { ...duel('x', 60, me.id, other.id, null), players: [{ user_id: me.id, name: 'me', done: 'left' }, { user_id: other.id, name: 'o' }] },
      ],
    });
    await call(running.url, 'PUT', '/__test/standings', { body: { user_id: me.id, standings: [{ queue: '1v1', rating: 1510.4, rank: 3, wins: 1, losses: 2, games: 3 }] } });
    const summary = JSON.parse((await rpc(running.url, me.token, 'stats.summary', { user_id: '' })).body.payload);
    assert.deepEqual(summary, {
      games: 3,
      wins: 1,
      losses: 2,
      draws: 0,
      seconds: 1800,
      maps: [
        { map_sha256: 'a'.repeat(64), map_name: 'Snow Pass', games: 2, wins: 1 },
        { map_sha256: 'b'.repeat(64), map_name: 'Dunes', games: 1, wins: 0 },
      ],
    });
    const standings = JSON.parse((await rpc(running.url, other.token, 'stats.standings', { user_id: me.id })).body.payload);
    assert.equal(standings.standings[0].rank, 3);
  });
});

describe('leaderboard', () => {
  const records = (n: number, me = '') =>
    Array.from({ length: n }, (_, i) => ({ user_id: i === 60 ? me : `u${i}`, name: `p${i}`, rank: i + 1, rating: 2000 - i, games: 10, wins: 6, losses: 4 }));

  it('answers pages of 50 with the own record, season 0 meaning the current one', async () => {
    const me = await player('me@example.com', 'me');
    await control('PUT', '/leaderboard', { queue: '1v1', season: 3, records: records(70, me.id) });
    await control('PUT', '/leaderboard', { queue: '1v1', season: 2, records: records(5) });
    const page = (payload: object) => rpc(running.url, me.token, 'leaderboard.list', payload).then((a) => JSON.parse(a.body.payload));
    const first = await page({ queue: '1v1', season: 0, offset: 0, limit: 50 });
    assert.deepEqual([first.records.length, first.season, first.me[0].rank], [50, 3, 61]);
    const second = await page({ queue: '1v1', season: 3, offset: 50, limit: 50 });
    assert.deepEqual([second.records.length, second.records[0].rank], [20, 51]);
    const past = await page({ queue: '1v1', season: 2, offset: 0, limit: 50 });
    assert.deepEqual([past.records.length, past.me, past.season], [5, [], 2]);
    const refused = await rpc(running.url, me.token, 'leaderboard.list', { queue: '3v3', season: 0, offset: 0, limit: 50 });
    assert.deepEqual([refused.status, refused.body.message], [400, 'invalid_request']);
  });

  it('serves visitors over HTTP without an own record', async () => {
    await control('PUT', '/leaderboard', { queue: '2v2', season: 4, records: records(3) });
    const answer = await call(running.url, 'GET', '/qelm/leaderboard?queue=2v2&season=0&offset=1');
    assert.equal(answer.status, 200);
    assert.deepEqual([answer.body.records.map((r: any) => r.rank), answer.body.me, answer.body.season], [[2, 3], [], 4]);
    assert.equal((await call(running.url, 'GET', '/qelm/leaderboard?queue=2v2&season=x&offset=0')).status, 400);
  });
});

describe('replays and users', () => {
  it('hands out a kept replay and refuses an unknown game', async () => {
    const me = await player('me@example.com', 'me');
    await control('POST', '/replays', { game_id: 'g1', data: 'H4sI_-AA' });
    assert.deepEqual(JSON.parse((await rpc(running.url, me.token, 'replay.download', { game_id: 'g1' })).body.payload), { data: 'H4sI_-AA' });
    const missing = await rpc(running.url, me.token, 'replay.download', { game_id: 'g2' });
    assert.deepEqual([missing.status, missing.body.message], [404, 'not_found']);
  });

  it('looks users up by id, leaving out unknown ones', async () => {
    const me = await player('me@example.com', 'me');
    const other = await player('other@example.com', 'Other');
    const unknown = '00000000-0000-4000-8000-000000000000';
    const answer = await call(running.url, 'GET', `/v2/user?ids=${other.id}&ids=${unknown}&`, { token: me.token });
    assert.deepEqual(answer.body.users.map((u: any) => [u.id, u.username]), [[other.id, 'Other']]);
    assert.equal((await call(running.url, 'GET', '/v2/user?ids=nope', { token: me.token })).status, 400);
  });
});

describe('games played through the service', () => {
  it('become history records with the replay their players uploaded', async () => {
    const me = await player('me@example.com', 'me');
    await player('other@example.com', 'other');
    const created = await control('POST', '/games', { players: ['me', 'other'], map: { sha256: 'c'.repeat(64), name: 'Duel' } });
    const gameId = created.body.game_id as string;
    const data = gzipSync('{"engine":"stand-in"}').toString('base64url');
    assert.equal((await rpc(running.url, me.token, 'replay.upload', { game_id: gameId, data })).status, 200);
    const before = JSON.parse((await rpc(running.url, me.token, 'stats.history', { user_id: '', before: 0, limit: 10 })).body.payload);
    assert.deepEqual(before.games, []);
    assert.equal((await control('POST', `/games/${gameId}/end`, {})).status, 200);
    const [record] = JSON.parse((await rpc(running.url, me.token, 'stats.history', { user_id: '', before: 0, limit: 10 })).body.payload).games;
    assert.deepEqual(
      [record.game_id, record.status, record.map_name, record.has_replay, record.players.map((p: any) => p.name), record.result],
      [gameId, 'finished', 'Duel', true, ['me', 'other'], undefined],
    );
    assert.deepEqual(JSON.parse((await rpc(running.url, me.token, 'replay.download', { game_id: gameId })).body.payload), { data });
  });

  for (const [fields, mode, queue] of [
    [{}, 'normal', undefined],
    [{ mode: 'custom' }, 'custom', undefined],
    [{ mode: 'ranked', queue: '2v2' }, 'ranked', '2v2'],
  ] as const) {
    it(`keep the room type and queue they were played in: ${JSON.stringify(fields)}`, async () => {
      const me = await player('me@example.com', 'me');
      const created = await control('POST', '/games', { players: ['me'], ...fields });
      await control('POST', `/games/${created.body.game_id as string}/end`, {});
      const [record] = JSON.parse((await rpc(running.url, me.token, 'stats.history', { user_id: '', before: 0, limit: 10 })).body.payload).games;
      assert.deepEqual([record.mode, record.queue], [mode, queue]);
    });
  }

  it('refuses a game of an unknown room type, or a queue outside a ranked game', async () => {
    await player('me@example.com', 'me');
    for (const fields of [{ mode: 'casual' }, { queue: '1v1' }, { mode: 'ranked', queue: '3v3' }, { mode: 2 }]) {
      assert.equal((await control('POST', '/games', { players: ['me'], ...fields })).status, 400, JSON.stringify(fields));
    }
  });

  it('score each player by what their launcher reported', () => {
    const game = {
      id: 'g', players: ['a', 'b', 'c', 'd'], startedAt: '2026-01-01T10:00:00.000Z', map: { sha256: '', scenario: '', name: 'M' },
      finishReports: [
        { user_id: 'a', request_id: '1', payload: { result: 'won' } },
        { user_id: 'b', request_id: '2', payload: { result: 'lost' } },
        { user_id: 'c', request_id: '3', payload: { result: 'quit' } },
      ],
    } as unknown as Game;
    const record = playedGameRecord(game, (id) => id.toUpperCase(), new Date('2026-01-01T10:20:00Z'));
    assert.deepEqual(record.players, [
      { user_id: 'a', name: 'A', result: { outcome: 'win' } },
      { user_id: 'b', name: 'B', result: { outcome: 'loss' } },
      { user_id: 'c', name: 'C', done: 'left' },
      { user_id: 'd', name: 'D' },
    ]);
    assert.equal(record.finished_at, '2026-01-01T10:20:00.000Z');
  });
});
