import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, rpc, sleep, startService, type Running } from './helpers.js';
import { build, Member, seedMap } from './roomHelpers.js';

// A room's life as a real server with the module runs it: members coming back, a room nobody
// joined, map changes, and a room game that ends once nobody plays it.

let running: Running;
before(async () => {
  running = await startService({ nodeCount: 1 });
});
after(() => running.close());
let digest = '';
beforeEach(async () => {
  running.service.reset();
  Member.lastSeq = 0;
  digest = Member.map = await seedMap(running.url);
});

const control = (path: string, body: object) => call(running.url, path === '/__test/rooms/timings' ? 'PUT' : 'POST', path, { body });
const payloadOf = (answer: { body: { payload: string } }) => JSON.parse(answer.body.payload);

async function roomOf(count: number, fields: Record<string, unknown> = {}) {
  const members: Member[] = [];
  for (let i = 0; i < count; i++) members.push(await Member.signUp(running.url, `p${i}`));
  const id = await members[0]!.createRoom(running.url, fields);
  for (const member of members) {
    await member.join(id, { build, password: String(fields.password ?? '') });
    await member.nextState((s) => s.members.some((m: any) => m.user_id === member.userId));
  }
  return { members, id };
}

/** Every member reports the map and gets ready; the host starts; answers the game id. */
async function startGame(members: Member[], id: string): Promise<string> {
  const [host, ...guests] = members;
  for (const member of members) await member.ask(id, 5, { sha256: digest, status: 'installed' });
  for (const guest of guests) {
    const state = await guest.ask(id, 10);
    await guest.ask(id, 4, { ready: true, revision: state.data.revision, build, map_sha256: digest });
  }
  const started = await host!.ask(id, 8, { build, map_sha256: digest });
  assert.equal(started.data.phase, 'connecting', JSON.stringify(started));
  return started.data.game_id as string;
}

/** The player's spawn description, and his relay credentials from its [Relay] section. */
async function spawn(member: Member, gameId: string) {
  const answer = await rpc(running.url, member.token, 'game.spawn', { game_id: gameId, offline: true });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  const ini = payloadOf(answer).spawn_ini as string;
  const value = (key: string) => ini.match(new RegExp(`^${key}=(.*)$`, 'm'))?.[1] ?? '';
  return { ini, token: value('Token'), matchId: value('MatchId') };
}

const report = (token: string, matchId: string, result: string, requestId: string) =>
  call(running.url, 'POST', '/relay/v1/commands', { token, body: { request_id: requestId, operation: 'finish', payload: { match_id: matchId, result } } });

describe('members coming back', () => {
  it('keeps the place of a member back within the grace time without the changed password', async () => {
    const { members, id } = await roomOf(2, { password: 'old' });
    const [host, guest] = members as [Member, Member];
    const state = await host.ask(id, 10);
    await host.ask(id, 1, { base_revision: state.data.revision, password: 'new' });
    const again = await guest.reopen(running.url);
    await host.nextState((s) => s.members.some((m: any) => m.user_id === guest.userId && !m.connected));
    assert.equal((await again.join(id, { build, password: 'old' })).match?.match_id, id);
    const hostAgain = await host.reopen(running.url);
    assert.equal((await hostAgain.join(id, { build, password: '' })).match?.match_id, id);
    const stranger = await Member.signUp(running.url, 'stranger');
    assert.deepEqual((await stranger.join(id, { build, password: 'old' })).error, { code: 5, message: 'room_password' });
    for (const m of [again, hostAgain, stranger]) m.close();
  });
});

describe('rooms without members', () => {
  it('ends a room nobody joined after the empty time', async () => {
    await control('/__test/rooms/timings', { empty_ms: 100 });
    const host = await Member.signUp(running.url, 'lonely');
    const id = await host.createRoom(running.url);
    assert.equal((await call(running.url, 'GET', '/__test/rooms')).body.rooms.length, 1);
    await sleep(300);
    assert.deepEqual((await call(running.url, 'GET', '/__test/rooms')).body.rooms, []);
    assert.equal((await host.join(id)).error.code, 4);
    host.close();
  });

  it('keeps a room that somebody joined in time', async () => {
    await control('/__test/rooms/timings', { empty_ms: 200 });
    const { members, id } = await roomOf(1);
    await sleep(400);
    assert.equal((await members[0]!.ask(id, 10)).op, 100);
    members[0]!.close();
  });
});

describe('map changes and map reports', () => {
  it('cuts the seats to the new map\'s players, moving taken seats forward, and refuses a map too small', async () => {
    const small = await seedMap(running.url, { name: 'Duel', players: 2 });
    const { members, id } = await roomOf(1);
    const host = members[0]!;
    await host.ask(id, 3, { slot: 2, kind: 'ai', difficulty: 0 });
    await host.ask(id, 3, { slot: 3, kind: 'ai', difficulty: 0 });
    const full = (await host.ask(id, 10)).data;
    const refused = await host.ask(id, 1, { base_revision: full.revision, map: { sha256: small } });
    assert.deepEqual(refused.data, { op: 1, code: 'invalid_room' });
    await host.ask(id, 3, { slot: 2, kind: 'open' });
    const before = (await host.ask(id, 10)).data;
    const moved = await host.ask(id, 1, { base_revision: before.revision, map: { sha256: small } });
    assert.deepEqual(moved.data.slots.map((s: any) => s.kind), ['human', 'ai']);
    assert.equal(moved.data.map.sha256, small);
    host.close();
  });

  it('ignores a map report for a map the room no longer has', async () => {
    const { members, id } = await roomOf(2);
    const guest = members[1]!;
    guest.send(id, 5, { sha256: 'cd'.repeat(32), status: 'installed' });
    const answer = await guest.ask(id, 10);
    assert.equal(answer.op, 100, 'no Error reaches the member, only the Sync\'s State after it');
    assert.deepEqual(answer.data.map_status, {});
    for (const m of members) m.close();
  });
});

describe('the room game', () => {
  it('lets a spectator take a spawn description of the game, without a seat', async () => {
    const { members, id } = await roomOf(3);
    const watcher = members[2]!;
    await watcher.ask(id, 13);
    const gameId = await startGame(members, id);
    const seen = await spawn(watcher, gameId);
    assert.match(seen.ini, /^Spectator=yes$/m);
    assert.doesNotMatch(seen.ini, /^Seat=/m);
    const game = (await call(running.url, 'GET', `/__test/games/${gameId}`)).body;
    assert.deepEqual(game.spectators, [watcher.userId]);
    for (const m of members) m.close();
  });

  it('ends once every player reported: GameEnded once, the room open again, the game in the history', async () => {
    await control('/__test/rooms/timings', { relay: 'ini' });
    const { members, id } = await roomOf(2);
    const [host, guest] = members as [Member, Member];
    const gameId = await startGame(members, id);
    const a = await spawn(host, gameId);
    const b = await spawn(guest, gameId);
    assert.equal((await report(a.token, a.matchId, 'won', 'r1')).status, 200);
    assert.equal((await call(running.url, 'GET', `/__test/games/${gameId}`)).body.state, 'playing', 'one player still plays');
    assert.equal((await report(b.token, b.matchId, 'lost', 'r2')).status, 200);
    assert.deepEqual((await guest.next((m) => m.op === 106)).data, { game_id: gameId, status: 'finished', code: '', message: '' });
    assert.equal((await guest.nextState((s) => s.phase === 'open')).game_id, gameId);
    await control('/__test/rooms/end', { room_id: id, status: 'finished' });
    await guest.ask(id, 10);
    assert.equal(guest.all().filter((m) => m.op === 106).length, 1, 'the end is told once');
    const history = payloadOf(await rpc(running.url, host.token, 'stats.history', { user_id: '', before: 0, limit: 5 })).games;
    assert.deepEqual(history.map((g: any) => [g.game_id, g.status, g.players.map((p: any) => p.result?.outcome)]), [[gameId, 'finished', ['win', 'loss']]]);
    for (const m of members) m.close();
  });

  it('aborts the game a player\'s launcher cancels: GameEnded once, the room open again, no history', async () => {
    await control('/__test/rooms/timings', { relay: 'ini' });
    const { members, id } = await roomOf(2);
    const [host, guest] = members as [Member, Member];
    const gameId = await startGame(members, id);
    const a = await spawn(host, gameId);
    assert.equal((await rpc(running.url, guest.token, 'game.cancel', { game_id: gameId })).status, 200);
    const ended = { game_id: gameId, status: 'aborted', code: 'start_cancelled', message: '' };
    assert.deepEqual((await host.next((m) => m.op === 106)).data, ended);
    assert.deepEqual((await guest.next((m) => m.op === 106)).data, ended);
    const reopened = await host.nextState((s) => s.phase === 'open');
    const line = reopened.chat.at(-1);
    assert.deepEqual([line.system, line.text], ['start_failed', 'start_cancelled']);
    // The other player's end, reported afterwards, neither ends the game again nor scores it.
    assert.equal((await report(a.token, a.matchId, 'won', 'r1')).status, 200);
    assert.equal((await rpc(running.url, host.token, 'game.cancel', { game_id: gameId })).status, 200);
    await host.ask(id, 10);
    assert.equal(host.all().filter((m) => m.op === 106).length, 1, 'the end is told once');
    assert.equal((await call(running.url, 'GET', `/__test/games/${gameId}`)).body.state, 'cancelled');
    const history = payloadOf(await rpc(running.url, host.token, 'stats.history', { user_id: '', before: 0, limit: 5 })).games;
    assert.deepEqual(history, []);
    for (const m of members) m.close();
  });

  it('ends once every player\'s engine is gone, and not while one still plays', async () => {
    const { members, id } = await roomOf(2);
    const [host, guest] = members as [Member, Member];
    const gameId = await startGame(members, id);
    await spawn(host, gameId);
    await spawn(guest, gameId);
    await rpc(running.url, host.token, 'engine.crash', { game_id: gameId, error: 'boom' });
    await guest.ask(id, 10);
    assert.equal(guest.all().filter((m) => m.op === 106).length, 0);
    await rpc(running.url, guest.token, 'engine.crash', { game_id: gameId, error: 'boom' });
    assert.equal((await guest.next((m) => m.op === 106)).data.status, 'finished');
    assert.equal((await call(running.url, 'GET', `/__test/games/${gameId}`)).body.state, 'ended');
    for (const m of members) m.close();
  });
});
