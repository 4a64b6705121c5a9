import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { awaySeconds, markAway, seatKeptMs } from '../src/games/seats.js';
import { GameStore } from '../src/games/store.js';
import { call, register, rpc, startService, type Running } from './helpers.js';

let running: Running;
let alice: string;
let carol: string;
let aliceId: string;
before(async () => {
  running = await startService({ nodeCount: 2 });
});
after(() => running.close());
beforeEach(async () => {
  await call(running.url, 'POST', '/__test/reset');
  alice = (await register(running.url, 'alice@example.com', 'alice')).token;
  await register(running.url, 'bob@example.com', 'bob');
  carol = (await register(running.url, 'carol@example.com', 'carol')).token;
  aliceId = running.service.accounts.byUsername('alice')!.id;
});

const digest = 'ab'.repeat(32);
const control = async (method: string, path: string, body?: unknown) => (await call(running.url, method, `/__test/${path}`, { body })).body;
const newGame = async (fields: Record<string, unknown> = {}) =>
  control('POST', 'games', { players: ['alice', 'bob'], map: { sha256: digest, scenario: 'duel.map', name: 'Duel' }, relay: 'ini', ...fields });
const away = (fields: Record<string, unknown>) => control('PUT', 'active', { user: 'alice', ...fields });
const payloadOf = (answer: { body: { payload: string } }) => JSON.parse(answer.body.payload);
const active = async (token = alice, base = running.url) => payloadOf(await rpc(base, token, 'game.active', {})).game;
const refusal = (answer: { status: number; body: { message: string } }) => [answer.status, answer.body.message];
const rejoin = (gameId: string, takeover: boolean, token = alice, base = running.url) =>
  rpc(base, token, 'game.rejoin', { game_id: gameId, build: 'rev1.opt', takeover });

describe('game.active', () => {
  it('names the game the player took, not knowing whether his engine plays it, then the time left once it is gone', async () => {
    const game = await newGame();
    const named = { game_id: game.game_id, map_name: 'Duel', left_seconds: 0, node: 'node-1' };
    assert.equal(await active(), null, 'not before the player\'s launcher took the game');
    assert.equal((await rpc(running.url, alice, 'game.spawn', { game_id: game.game_id, offline: true })).status, 200);
    assert.deepEqual(await active(), named);
    assert.equal((await rpc(running.url, alice, 'engine.crash', { game_id: game.game_id, error: 'boom' })).status, 200);
    const found = await active();
    assert.deepEqual({ ...found, left_seconds: undefined }, { game_id: game.game_id, map_name: 'Duel', left_seconds: undefined, node: 'node-1' });
    assert.ok(found.left_seconds > seatKeptMs / 1000 - 5 && found.left_seconds <= seatKeptMs / 1000, String(found.left_seconds));
    assert.equal(await active(carol), null);
  });

  it('answers the seconds left, 0 for no known end, and the node that runs the game', async () => {
    const game = await newGame();
    await away({ game_id: game.game_id, left_seconds: 61, node: 'node-2' });
    assert.deepEqual(await active(), { game_id: game.game_id, map_name: 'Duel', left_seconds: 61, node: 'node-2' });
    await away({ game_id: game.game_id, left_seconds: 0 });
    assert.equal((await active()).left_seconds, 0);
    await control('POST', 'active/clear', { user: 'alice' });
    assert.equal(await active(), null);
    assert.equal((await control('GET', `games/${game.game_id}`)).state, 'playing');
  });

  it('gives the seat up when its time runs out: the player counts as having quit', () => {
    const games = new GameStore();
    const game = games.create({ players: ['u1'], map: { sha256: '', scenario: 's.map', name: 'S' }, relay: 'none', spawnExtra: '' });
    markAway(game, 'u1', 10_000, 1000);
    assert.equal(awaySeconds(game, 'u1', 1001), 10);
    assert.equal(awaySeconds(game, 'u1', 10_999), 1);
    assert.equal(awaySeconds(game, 'u1', 11_000), null);
    assert.ok(game.done.has('u1'));
    markAway(game, 'u1', 10_000, 20_000);
    assert.equal(awaySeconds(game, 'u1', 20_001), null);
  });
});

describe('game.rejoin', () => {
  it('answers a spawn description and records whether the caller took the game over', async () => {
    const game = await newGame();
    await away({ game_id: game.game_id });
    const answer = await rejoin(game.game_id, false);
    assert.equal(answer.status, 200);
    const spawn = payloadOf(answer);
    assert.equal(spawn.scenario, 'duel.map');
    assert.deepEqual(spawn.map, { sha256: digest });
    assert.match(spawn.spawn_ini, new RegExp(`^\\[Settings\\]\\nName=alice\\n[^]*GameID=${game.game_id}\\n[^]*\\[Relay\\]\\nServiceUrl=`));
    assert.equal((await active()).left_seconds, 0);
    // The service hears from the new engine: another return needs a takeover.
    assert.deepEqual(refusal(await rejoin(game.game_id, false)), [400, 'engine_running']);
    assert.equal((await rejoin(game.game_id, true)).status, 200);
    const seen = await control('GET', `games/${game.game_id}`);
    assert.deepEqual(seen.rejoins, [
      { user_id: aliceId, build: 'rev1.opt', takeover: false },
      { user_id: aliceId, build: 'rev1.opt', takeover: true },
    ]);
  });

  it('refuses while the player\'s engine is still connected, unless he takes the game over', async () => {
    const game = await newGame();
    await rpc(running.url, alice, 'game.spawn', { game_id: game.game_id, offline: true });
    assert.deepEqual(refusal(await rejoin(game.game_id, false)), [400, 'engine_running']);
    assert.equal((await rejoin(game.game_id, true)).status, 200);
  });

  it('refuses a game on another node, and returns on that node', async () => {
    const game = await newGame();
    await away({ game_id: game.game_id, node: 'node-2' });
    assert.deepEqual(refusal(await rejoin(game.game_id, false)), [400, 'game_other_node']);
    assert.equal((await rejoin(game.game_id, false, alice, running.service.nodes[1]!.url)).status, 200);
  });

  it('refuses what is no game of the caller to return to', async () => {
    const ended = await newGame();
    await away({ game_id: ended.game_id });
    await control('POST', `games/${ended.game_id}/end`);
    const given = await newGame();
    await away({ game_id: given.game_id });
    await control('POST', 'active/clear', { user: 'alice' });
    const others = await newGame({ players: ['bob'] });
    const cases: [string, string, string, number, string][] = [
      ['an unknown game', 'nope', alice, 404, 'unknown_match'],
      ['an ended game', ended.game_id, alice, 404, 'unknown_match'],
      ['a seat given up', given.game_id, alice, 404, 'unknown_match'],
      ['someone else\'s game', others.game_id, carol, 403, 'forbidden'],
    ];
    for (const [what, id, token, status, code] of cases) {
      assert.deepEqual(refusal(await rejoin(id, false, token)), [status, code], what);
    }
  });

  it('refuses a payload without a build or with a takeover that is no boolean', async () => {
    const game = await newGame();
    for (const payload of [{ game_id: game.game_id, takeover: false }, { game_id: game.game_id, build: 'b', takeover: 'yes' }, {}]) {
      assert.equal((await rpc(running.url, alice, 'game.rejoin', payload)).status, 400, JSON.stringify(payload));
    }
  });
});

describe('game.abandon', () => {
  it('counts the player as having quit: nothing is left to return to, the others play on', async () => {
    const game = await newGame();
    await away({ game_id: game.game_id });
    const answer = await rpc(running.url, alice, 'game.abandon', { game_id: game.game_id });
    assert.equal(answer.status, 200);
    assert.equal(await active(), null);
    assert.deepEqual(refusal(await rejoin(game.game_id, true)), [404, 'unknown_match']);
    assert.deepEqual(refusal(await rpc(running.url, alice, 'game.abandon', { game_id: game.game_id })), [404, 'unknown_match']);
    const seen = await control('GET', `games/${game.game_id}`);
    assert.deepEqual([seen.state, seen.abandoned_by], ['playing', [aliceId]]);
  });

  it('refuses someone else\'s game and a game on another node', async () => {
    const game = await newGame();
    await away({ game_id: game.game_id, node: 'node-2' });
    assert.deepEqual(refusal(await rpc(running.url, carol, 'game.abandon', { game_id: game.game_id })), [403, 'forbidden']);
    assert.deepEqual(refusal(await rpc(running.url, alice, 'game.abandon', { game_id: game.game_id })), [400, 'game_other_node']);
    assert.equal((await rpc(running.service.nodes[1]!.url, alice, 'game.abandon', { game_id: game.game_id })).status, 200);
  });
});
