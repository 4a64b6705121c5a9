import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, rpc, sleep, startService, type Running } from './helpers.js';
import { build, Member, seedMap } from './roomHelpers.js';

let running: Running;
before(async () => {
  running = await startService({ nodeCount: 2 });
});
after(() => running.close());
let digest = '';
beforeEach(async () => {
  running.service.reset();
  Member.lastSeq = 0;
  digest = Member.map = await seedMap(running.url);
});

const control = (path: string, body: object) => call(running.url, path === '/__test/rooms/timings' ? 'PUT' : 'POST', path, { body });

async function roomOfTwo(fields: Record<string, unknown> = {}) {
  const host = await Member.signUp(running.url, 'hana');
  const guest = await Member.signUp(running.url, 'gus');
  const id = await host.createRoom(running.url, fields);
  await host.join(id, { build, password: String(fields.password ?? '') });
  await host.nextState();
  await guest.join(id, { build, password: String(fields.password ?? '') });
  const state = await guest.nextState();
  await host.nextState();
  return { host, guest, id, state };
}

describe('room joins', () => {
  it('creates rooms only with a map of the service', async () => {
    const host = await Member.signUp(running.url, 'ivy');
    await assert.rejects(host.createRoom(running.url, { map_sha256: 'cd'.repeat(32) }), /not_found/);
    await assert.rejects(host.createRoom(running.url, { build: '' }), /build_mismatch/);
    await assert.rejects(host.createRoom(running.url, { name: ' ' }), /invalid_name/);
    host.close();
  });

  it('names the match <uuid>.<node> and refuses it on another node', async () => {
    const host = await Member.signUp(running.url, 'ann');
    const id = await host.createRoom(running.url);
    assert.match(id, /^[0-9a-f-]{36}\.node-1$/);
    const elsewhere = await Member.signUp(running.service.nodes[1]!.url, 'bob');
    const refused = await elsewhere.join(id);
    assert.deepEqual(refused.error, { code: 4, message: 'Match not found' });
    const joined = await host.join(id);
    assert.equal(joined.match.match_id, id);
    const first = await host.nextState();
    assert.equal(first.host_id, host.userId);
    assert.equal(first.slots[0].user_id, host.userId);
    elsewhere.close();
    host.close();
  });

  it('refuses with the room codes', async () => {
    const { host, guest, id } = await roomOfTwo({ password: 'pw', capacity: 2 });
    const third = await Member.signUp(running.url, 'cid');
    const cases: [Record<string, string>, string][] = [
      [{ build, password: '' }, 'room_password'],
      [{ build, password: 'no' }, 'room_password'],
      [{ build: 'other', password: 'pw' }, 'build_mismatch'],
    ];
    for (const [metadata, code] of cases) assert.deepEqual((await third.join(id, metadata)).error, { code: 5, message: code }, code);
    await control('/__test/rooms/timings', { max_spectators: 0 });
    assert.equal((await third.join(id, { build, password: 'pw' })).error.message, 'room_full');
    assert.equal((await guest.join(id, { build, password: 'pw' })).error.message, 'already_joined');
    await control('/__test/rooms/timings', { max_spectators: 8 });
    await control('/__test/rooms/phase', { room_id: id, phase: 'playing' });
    assert.equal((await third.join(id, { build, password: 'pw' })).error.message, 'room_locked');
    for (const m of [host, guest, third]) m.close();
  });

  it('refuses a kicked user with room_kicked', async () => {
    const { host, guest, id } = await roomOfTwo();
    const after = await host.ask(id, 6, { user_id: guest.userId });
    assert.equal(after.data.members.length, 1);
    assert.equal(after.data.chat.at(-1).system, 'kicked');
    assert.equal((await guest.next((m) => m.op === 109)).op, 109);
    assert.equal((await guest.join(id)).error.message, 'room_kicked');
    host.close();
    guest.close();
  });
});

describe('room requests', () => {
  it('answers each refusal with Error {op, code} to the sender only', async () => {
    const { host, guest, id, state } = await roomOfTwo();
    const cases: [Member, number, object, string][] = [
      [guest, 1, { base_revision: state.revision, name: 'x' }, 'forbidden'],
      [host, 1, { base_revision: state.revision - 1, name: 'x' }, 'stale_revision'],
      [host, 1, { base_revision: state.revision, name: ' ' }, 'invalid_name'],
      [host, 1, { base_revision: state.revision, options: { game_speed: 9 } }, 'invalid_options'],
      [host, 1, { base_revision: state.revision, game_mode: 3 }, 'invalid_mode'],
      [host, 1, { base_revision: state.revision, map: { sha256: 'cd'.repeat(32) } }, 'invalid_map'],
      [guest, 2, { slot: 0, color: 1 }, 'forbidden'],
      [guest, 2, { slot: 9, color: 1 }, 'invalid_slot'],
      [guest, 3, { slot: 2, kind: 'ai' }, 'forbidden'],
      [host, 3, { slot: 0, kind: 'ai' }, 'invalid_slot'],
      [guest, 4, { ready: true, revision: state.revision, build, map_sha256: digest }, 'map_mismatch'],
      [guest, 4, { ready: true, revision: state.revision + 1, build, map_sha256: digest }, 'stale_revision'],
      [guest, 6, { user_id: host.userId }, 'forbidden'],
      [host, 6, { user_id: 'nobody' }, 'not_in_room'],
      [host, 7, { user_id: 'nobody' }, 'not_in_room'],
      [guest, 8, { build, map_sha256: digest }, 'forbidden'],
      [guest, 9, { text: '   ' }, 'invalid_chat'],
      [guest, 9, { text: 'x'.repeat(2049) }, 'invalid_chat'],
      [guest, 11, { slot: 0 }, 'invalid_slot'],
      [guest, 14, { latency: { r1: -1 } }, 'invalid_latency'],
      [guest, 77, {}, 'invalid_request'],
    ];
    for (const [who, op, payload, code] of cases) {
      const answer = await who.ask(id, op, payload);
      assert.deepEqual(answer, { op: 107, data: { op, code } }, `${op} ${code}`);
    }
    await host.ask(id, 2, { slot: 0, color: 3 });
    const colour = await guest.ask(id, 2, { slot: 1, color: 3 });
    assert.deepEqual(colour.data, { op: 2, code: 'color_taken' });
    await control('/__test/rooms/mute', { user_id: guest.userId });
    assert.deepEqual((await guest.ask(id, 9, { text: 'hi' })).data, { op: 9, code: 'muted' });
    const hostRefusals = cases.filter(([who]) => who === host).map(([, op, , code]) => ({ op, code }));
    assert.deepEqual(host.all().filter((m) => m.op === 107).map((m) => m.data), hostRefusals, 'no refusal of the guest reached the host');
    host.close();
    guest.close();
  });

  it('answers every accepted request with a State of a higher seq to all, even one that changes nothing', async () => {
    const { host, guest, id, state } = await roomOfTwo();
    let seq = state.seq;
    const requests: [Member, number, object][] = [
      [guest, 5, { sha256: digest, status: 'installed' }],
      [guest, 2, { slot: 1, country: -1 }],
      [host, 1, { base_revision: state.revision }],
      [guest, 11, { slot: 2 }],
      [guest, 14, { latency: { r1: 20 } }],
      [guest, 10, {}],
    ];
    for (const [who, op, payload] of requests) {
      const answer = await who.ask(id, op, payload);
      assert.equal(answer.op, 100, `op ${op}`);
      assert.ok(answer.data.seq > seq, `seq grows for op ${op}`);
      seq = answer.data.seq;
    }
    assert.equal((await host.nextState()).seq > state.seq, true);
    host.close();
    guest.close();
  });

  it('raises the revision only when something changed, which clears readiness', async () => {
    const { host, guest, id, state } = await roomOfTwo();
    await guest.ask(id, 5, { sha256: digest, status: 'installed' });
    const ready = await guest.ask(id, 4, { ready: true, revision: state.revision, build, map_sha256: digest });
    assert.deepEqual(ready.data.ready[guest.userId], { revision: state.revision });
    const same = await host.ask(id, 1, { base_revision: state.revision, name: 'R' });
    assert.equal(same.data.revision, state.revision, 'nothing changed');
    const named = await host.ask(id, 1, { base_revision: state.revision, name: 'New' });
    assert.equal(named.data.revision, state.revision + 1);
    assert.notEqual(named.data.ready[guest.userId]?.revision, named.data.revision, 'the old readiness no longer counts');
    const stale = await host.ask(id, 1, { base_revision: state.revision, name: 'Again' });
    assert.deepEqual(stale.data, { op: 1, code: 'stale_revision' });
    host.close();
    guest.close();
  });
});

describe('starting and ending', () => {
  it('rejects a start with the sorted reasons, then starts a ready room', async () => {
    const { host, guest, id, state } = await roomOfTwo();
    const rejected = await host.ask(id, 8, { build: 'other', map_sha256: '' });
    assert.deepEqual(rejected, { op: 104, data: { reasons: ['build_mismatch', 'map_mismatch', 'players_not_ready'] } });
    await guest.ask(id, 5, { sha256: digest, status: 'installed' });
    await guest.ask(id, 4, { ready: true, revision: state.revision, build, map_sha256: digest });
    await control('/__test/rooms/timings', { accept_ms: 50 });
    const started = await host.ask(id, 8, { build, map_sha256: digest });
    assert.equal(started.data.phase, 'connecting');
    const gameId = started.data.game_id;
    assert.deepEqual((await guest.next((m) => m.op === 105)).data, { game_id: gameId });
    const spawned = await rpc(running.url, guest.token, 'game.spawn', { game_id: gameId, offline: true });
    assert.equal(spawned.status, 200, 'the room game is a game of the game road');
    assert.match(JSON.parse(spawned.body.payload).spawn_ini, new RegExp(`GameID=${gameId}`));
    assert.equal((await guest.nextState((s) => s.phase === 'playing')).game_id, gameId);
    await control('/__test/rooms/end', { room_id: id, status: 'finished' });
    assert.deepEqual((await guest.next((m) => m.op === 106)).data, { game_id: gameId, status: 'finished', code: '', message: '' });
    const reopened = await guest.nextState((s) => s.phase === 'open');
    assert.deepEqual(reopened.ready, {});
    host.close();
    guest.close();
  });

  it('relays room games as the timings say: a [Relay] section with the player token', async () => {
    const { host, guest, id, state } = await roomOfTwo();
    await guest.ask(id, 5, { sha256: digest, status: 'installed' });
    await guest.ask(id, 4, { ready: true, revision: state.revision, build, map_sha256: digest });
    await control('/__test/rooms/timings', { relay: 'ini' });
    const gameId = (await host.ask(id, 8, { build, map_sha256: digest })).data.game_id;
    const spawned = JSON.parse((await rpc(running.url, guest.token, 'game.spawn', { game_id: gameId })).body.payload);
    assert.match(spawned.spawn_ini, /\[Relay\]\nServiceUrl=.+\nToken=.+\nMatchId=.+/);
    assert.equal(spawned.offline, undefined);
    const refused = await call(running.url, 'PUT', '/__test/rooms/timings', { body: { relay: 'tcp' } });
    assert.equal(refused.status, 400);
    host.close();
    guest.close();
  });
});

describe('leaving, closing and disconnects', () => {
  it('closes the room with host_left when the host leaves', async () => {
    const { host, guest, id } = await roomOfTwo();
    host.send(id, 12);
    assert.deepEqual((await guest.next((m) => m.op === 108)).data, { reason: 'host_left' });
    assert.equal((await guest.join(id)).error.code, 4);
    host.close();
    guest.close();
  });

  it('keeps a disconnected member for the grace time, then hands the host role over', async () => {
    await control('/__test/rooms/timings', { grace_ms: 100 });
    const { host, guest } = await roomOfTwo();
    host.close();
    const away = await guest.nextState((s) => s.members.some((m: any) => m.user_id === host.userId && !m.connected));
    assert.equal(away.host_id, host.userId);
    const after = await guest.nextState((s) => s.host_id === guest.userId);
    assert.deepEqual(after.chat.slice(-2).map((l: any) => l.system), ['timed_out', 'host_changed']);
    assert.equal(after.members.length, 1);
    guest.close();
  });

  it('lets a member back within the grace time in the same seat', async () => {
    const { host, guest, id } = await roomOfTwo();
    const again = await guest.reopen(running.url);
    await host.nextState((s) => s.members.some((m: any) => !m.connected));
    assert.equal((await again.join(id)).match.match_id, id);
    const back = await again.nextState();
    assert.equal(back.slots[1].user_id, guest.userId);
    assert.deepEqual(back.members.map((m: any) => m.connected), [true, true]);
    again.close();
    host.close();
  });

  it('closes with a reason and without one', async () => {
    const { host, guest, id } = await roomOfTwo();
    await control('/__test/rooms/close', { room_id: id, reason: 'game_over' });
    assert.deepEqual((await guest.next((m) => m.op === 108)).data, { reason: 'game_over' });
    const other = await roomOfTwo();
    await control('/__test/rooms/close', { room_id: other.id });
    assert.deepEqual((await other.guest.next((m) => m.op === 108)).data, {});
    for (const m of [host, guest, other.host, other.guest]) m.close();
  });
});

describe('room labels', () => {
  it('lists the room with a label that follows its changes', async () => {
    const { host, guest, id, state } = await roomOfTwo({ password: 'pw' });
    const list = async (query = '') => (await call(running.url, 'GET', `/v2/match?limit=10&authoritative=true&query=${encodeURIComponent(query)}&`, { token: host.token })).body.matches;
    const [match] = await list();
    assert.equal(match.match_id, id);
    const label = JSON.parse(match.label);
    assert.match(label.host, /^hana/);
    assert.deepEqual(label, { v: 1, name: 'R', map: digest, map_name: 'Test map', game_mode: 1, host: label.host, players: 2, max: 4, phase: 'open', mode: 'normal', locked: true, build });
    await host.ask(id, 1, { base_revision: state.revision, name: 'Renamed' });
    assert.equal(JSON.parse((await list())[0].label).name, 'Renamed');
    assert.equal((await list('+label.phase:playing')).length, 0);
    assert.equal((await list('+label.phase:open +label.build:b1')).length, 1);
    await sleep(0);
    host.close();
    guest.close();
  });
});
