import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before, beforeEach, describe, it } from 'node:test';
import { gzipSync } from 'node:zlib';
import { call, register, rpc, startService, type Running } from './helpers.js';

let running: Running;
let alice: string;
let bob: string;
let carol: string;
let aliceId: string;
before(async () => {
  running = await startService();
});
after(() => running.close());
beforeEach(async () => {
  await call(running.url, 'POST', '/__test/reset');
  alice = (await register(running.url, 'alice@example.com', 'alice')).token;
  bob = (await register(running.url, 'bob@example.com', 'bob')).token;
  carol = (await register(running.url, 'carol@example.com', 'carol')).token;
  aliceId = running.service.accounts.byUsername('alice')!.id;
});

const digest = 'ab'.repeat(32);
const control = (method: string, path: string, body?: unknown) => call(running.url, method, `/__test/${path}`, { body });
const newGame = async (fields: Record<string, unknown> = {}) =>
  (await control('POST', 'games', { players: ['alice', 'bob'], map: { sha256: digest, scenario: 'duel.map', name: 'Duel' }, ...fields })).body;

describe('game.spawn', () => {
  it('answers a player the spawn description, the same one again, and refuses others', async () => {
    const game = await newGame({ spawn_extra: '[QelmSim]\nExit=10' });
    const first = await rpc(running.url, alice, 'game.spawn', { game_id: game.game_id, offline: true });
    assert.equal(first.status, 200);
    const answer = JSON.parse(first.body.payload);
    assert.equal(answer.scenario, 'duel.map');
    assert.deepEqual(answer.map, { sha256: digest });
    assert.equal(answer.offline, undefined);
    assert.match(answer.spawn_ini, /^\[Settings\]\nName=alice\nScenario=duel\.map\n[^]*\[QelmSim\]\nExit=10\n$/);
    const again = await rpc(running.url, alice, 'game.spawn', { game_id: game.game_id, offline: true });
    assert.equal(again.body.payload, first.body.payload);
    const stranger = await rpc(running.url, carol, 'game.spawn', { game_id: game.game_id, offline: true });
    assert.deepEqual([stranger.status, stranger.body.message], [403, 'forbidden']);
    const unknown = await rpc(running.url, alice, 'game.spawn', { game_id: 'nope', offline: true });
    assert.deepEqual([unknown.status, unknown.body.message], [404, 'not_found']);
  });

  it('gives relay credentials in the offline description or in a [Relay] section, by the game', async () => {
    const offline = await newGame({ relay: 'offline' });
    const a = JSON.parse((await rpc(running.url, alice, 'game.spawn', { game_id: offline.game_id, offline: true })).body.payload);
    assert.deepEqual(Object.keys(a.offline).sort(), ['match_id', 'service_url', 'token']);
    assert.equal(a.offline.service_url, `${running.url}/relay`);
    assert.doesNotMatch(a.spawn_ini, /\[Relay\]/);
    const ini = await newGame({ relay: 'ini' });
    const b = JSON.parse((await rpc(running.url, bob, 'game.spawn', { game_id: ini.game_id, offline: true })).body.payload);
    assert.equal(b.offline, undefined);
    assert.match(b.spawn_ini, new RegExp(`\\[Relay\\]\\nServiceUrl=${running.url}/relay\\nToken=[\\w-]+\\nMatchId=${ini.match_id}\\n`));
  });

  it('refuses a cancelled game', async () => {
    const game = await newGame();
    assert.equal((await rpc(running.url, bob, 'game.cancel', { game_id: game.game_id })).status, 200);
    const answer = await rpc(running.url, alice, 'game.spawn', { game_id: game.game_id, offline: true });
    assert.deepEqual([answer.status, answer.body.message], [400, 'unknown_match']);
    assert.equal((await control('GET', `games/${game.game_id}`)).body.state, 'cancelled');
  });
});

describe('game.active and the relay', () => {
  it('ends the game for a player who reports a result to the relay with his own token', async () => {
    const game = await newGame({ relay: 'offline' });
    const active = async () => JSON.parse((await rpc(running.url, alice, 'game.active', {})).body.payload).game;
    const { offline } = JSON.parse((await rpc(running.url, alice, 'game.spawn', { game_id: game.game_id, offline: true })).body.payload);
    const relay = (method: string, path: string, token: string, body?: unknown) =>
      call(running.url, method, `/relay${path}`, { token, body });
    assert.equal((await relay('GET', '/v1/events?after=9007199254740991', offline.token)).status, 200);
    assert.equal((await relay('GET', '/v1/events?after=1', 'wrong')).status, 401);
    const wrongMatch = await relay('POST', '/v1/commands', offline.token, { request_id: 'r0', operation: 'finish', payload: { match_id: 'x' } });
    assert.equal(wrongMatch.status, 403);
    const finish = { request_id: 'r1', operation: 'finish', payload: { match_id: offline.match_id, result: 'won' } };
    assert.equal((await relay('POST', '/v1/commands', offline.token, finish)).status, 200);
    assert.equal((await relay('POST', '/v1/commands', offline.token, finish)).status, 200);
    // Even once the relay loses his engine, there is no game left to return to.
    await control('PUT', 'active', { user: 'alice', game_id: game.game_id });
    assert.equal(await active(), null);
    const seen = (await control('GET', `games/${game.game_id}`)).body;
    assert.deepEqual(seen.finish_reports, [{ user_id: aliceId, request_id: 'r1', payload: { match_id: offline.match_id, result: 'won' } }]);
    assert.equal(seen.keep_alives, 1);
  });

  it('answers null for a player without a game and after the game ended', async () => {
    const game = await newGame();
    assert.equal(JSON.parse((await rpc(running.url, carol, 'game.active', {})).body.payload).game, null);
    await control('PUT', 'active', { user: 'bob', game_id: game.game_id });
    assert.equal(JSON.parse((await rpc(running.url, bob, 'game.active', {})).body.payload).game.game_id, game.game_id);
    await control('POST', `games/${game.game_id}/end`);
    assert.equal(JSON.parse((await rpc(running.url, bob, 'game.active', {})).body.payload).game, null);
  });
});

describe('the end of a game without a room', () => {
  const spawnOf = async (token: string, gameId: string) => {
    const ini = JSON.parse((await rpc(running.url, token, 'game.spawn', { game_id: gameId, offline: true })).body.payload).spawn_ini as string;
    return { token: ini.match(/^Token=(.*)$/m)![1]!, matchId: ini.match(/^MatchId=(.*)$/m)![1]! };
  };
  const finish = (seat: { token: string; matchId: string }, result: string) =>
    call(running.url, 'POST', '/relay/v1/commands', { token: seat.token, body: { request_id: result, operation: 'finish', payload: { match_id: seat.matchId, result } } });

  it('comes by itself once every player reported, not while an engine is only gone', async () => {
    const game = await newGame({ relay: 'ini' });
    const [a, b] = [await spawnOf(alice, game.game_id), await spawnOf(bob, game.game_id)];
    await control('PUT', 'active', { user: 'bob', game_id: game.game_id });
    await finish(a, 'won');
    assert.equal((await control('GET', `games/${game.game_id}`)).body.state, 'playing', 'bob may still take his seat back');
    await finish(b, 'lost');
    assert.equal((await control('GET', `games/${game.game_id}`)).body.state, 'ended');
    const [played] = JSON.parse((await rpc(running.url, bob, 'stats.history', { user_id: '', before: 0, limit: 1 })).body.payload).games;
    assert.deepEqual([played.game_id, played.status, played.result], [game.game_id, 'finished', { outcome: 'loss' }]);
  });
});

describe('replay.upload', () => {
  const encode = (bytes: Buffer) => bytes.toString('base64url');

  it('keeps the first replay of a game and answers a repeated upload alike', async () => {
    const game = await newGame();
    const replay = Buffer.from('{"engine": "stand-in"}\n');
    const data = encode(gzipSync(replay));
    assert.equal((await rpc(running.url, alice, 'replay.upload', { game_id: game.game_id, data })).status, 200);
    assert.equal((await rpc(running.url, bob, 'replay.upload', { game_id: game.game_id, data: encode(gzipSync('other')) })).status, 200);
    const seen = (await control('GET', `games/${game.game_id}`)).body;
    assert.equal(seen.replay_uploads, 2, 'both uploads are counted');
    const stored = seen.replay;
    assert.equal(stored.uploader, aliceId);
    assert.equal(stored.content_sha256, (await import('node:crypto')).createHash('sha256').update(replay).digest('hex'));
  });

  // A valid gzip member of exactly this many bytes (stored, so its size follows the input's).
  function gzipOfSize(size: number): Buffer {
    let input = size - 40;
    for (;;) {
      const out = gzipSync(randomBytes(input), { level: 0 });
      if (out.length === size) return out;
      input += size - out.length;
    }
  }

  it('takes a replay of 2,097,152 bytes and refuses one of 2,097,153', async () => {
    const game = await newGame();
    const over = await rpc(running.url, alice, 'replay.upload', { game_id: game.game_id, data: encode(gzipOfSize(2097153)) });
    assert.deepEqual([over.status, over.body.message], [400, 'invalid_replay']);
    const fits = await rpc(running.url, alice, 'replay.upload', { game_id: game.game_id, data: encode(gzipOfSize(2097152)) });
    assert.equal(fits.status, 200);
    assert.equal((await control('GET', `games/${game.game_id}`)).body.replay.byte_length, 2097152);
  });

  for (const [name, data] of [
    ['standard base64 characters', gzipSync('x').toString('base64').replace(/=+$/, '') + '+/'],
    ['padding', `${encode(gzipSync('xy'))}=`],
    ['no gzip header', encode(Buffer.from('plain text'))],
    ['a damaged gzip body', encode(Buffer.concat([gzipSync('abcdef').subarray(0, 12)]))],
    ['nothing', ''],
  ] as const) {
    it(`refuses ${name}`, async () => {
      const game = await newGame();
      const answer = await rpc(running.url, alice, 'replay.upload', { game_id: game.game_id, data });
      assert.deepEqual([answer.status, answer.body.message], [400, 'invalid_replay']);
    });
  }

  it('refuses a replay of a game the caller did not play', async () => {
    const game = await newGame();
    const answer = await rpc(running.url, carol, 'replay.upload', { game_id: game.game_id, data: encode(gzipSync('x')) });
    assert.deepEqual([answer.status, answer.body.message], [403, 'forbidden']);
  });
});
