import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, rpc, sleep, startService, TestSocket, type Running } from './helpers.js';
import { build, Member, seedMap } from './roomHelpers.js';

let running: Running;
before(async () => {
  running = await startService({ nodeCount: 2 });
});
after(() => running.close());
beforeEach(async () => {
  running.service.reset();
  Member.lastSeq = 0;
  Member.map = await seedMap(running.url);
});

const node2 = () => running.service.nodes[1]!.url;
const setPhase = (roomId: string, phase: string) => call(running.url, 'POST', '/__test/rooms/phase', { body: { room_id: roomId, phase } });

/** Rooms of several kinds: two open ones and one in game on node 1, one on node 2. */
async function someRooms(host: Member, other: Member) {
  const normal = await host.createRoom(running.url, { name: 'Normal', mode: 'normal' });
  const custom = await host.createRoom(running.url, { name: 'Custom', mode: 'custom' });
  const playing = await host.createRoom(running.url, { name: 'Playing', mode: 'custom' });
  await setPhase(playing, 'playing');
  const far = await other.createRoom(node2(), { name: 'Far', mode: 'normal' });
  return { normal, custom, playing, far };
}

async function roomNames(base: string, token: string, filters: object): Promise<string[]> {
  const answer = await rpc(base, token, 'lobby.rooms', filters);
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  const rooms = JSON.parse(answer.body.payload).rooms as { id: string; label: string }[];
  return rooms.map((room) => JSON.parse(room.label).name as string).sort();
}

describe('lobby.rooms', () => {
  it('lists the labels that pass the filters, on the caller node unless the nodes are linked', async () => {
    const host = await Member.signUp(running.url, 'hal');
    const other = await Member.signUp(node2(), 'ona');
    await someRooms(host, other);
    const cases: [object, string[]][] = [
      [{}, ['Custom', 'Normal', 'Playing']],
      [{ mode: 'custom' }, ['Custom', 'Playing']],
      [{ mode: 'custom', state: 'open' }, ['Custom']],
      [{ state: 'playing' }, ['Playing']],
      [{ build }, ['Custom', 'Normal', 'Playing']],
      [{ build: 'other' }, []],
      [{ map: Member.map, mode: 'normal' }, ['Normal']],
      [{ map: 'ab'.repeat(32) }, []],
      [{ limit: 1 }, ['Normal']],
    ];
    for (const [filters, names] of cases) assert.deepEqual(await roomNames(running.url, host.token, filters), names, JSON.stringify(filters));
    running.service.config.linked = true;
    assert.deepEqual(await roomNames(running.url, host.token, { mode: 'normal' }), ['Far', 'Normal']);
    host.close();
    other.close();
  });

  it('refuses filters of the wrong kind', async () => {
    const host = await Member.signUp(running.url, 'hal');
    for (const payload of [{ mode: 1 }, { limit: 0 }, { limit: 'x' }, []]) {
      const answer = await rpc(running.url, host.token, 'lobby.rooms', payload);
      assert.equal(answer.status, 400, JSON.stringify(payload));
    }
    host.close();
  });
});

describe('GET /v2/match', () => {
  it('answers the label query and checks its parameters as the server does', async () => {
    const host = await Member.signUp(running.url, 'hal');
    const other = await Member.signUp(node2(), 'ona');
    await someRooms(host, other);
    const list = (query: string) => call(running.url, 'GET', `/v2/match?${query}`, { token: host.token });
    const names = async (query: string) => ((await list(query)).body.matches as { label: string }[]).map((m) => JSON.parse(m.label).name as string).sort();
    const base = 'limit=100&authoritative=true&min_size=0&max_size=100';
    assert.deepEqual(await names(`${base}&query=${encodeURIComponent('+label.mode:custom +label.phase:open')}`), ['Custom']);
    assert.deepEqual(await names(base), ['Custom', 'Normal', 'Playing']);
    assert.equal((await names('authoritative=true')).length, 1, 'the limit is 1 when absent');
    assert.deepEqual(await names('limit=100&authoritative=false'), []);
    for (const bad of ['limit=0', 'limit=101', 'limit=5&min_size=3&max_size=2', 'limit=5&authoritative=false&query=x']) {
      assert.equal((await list(bad)).status, 400, bad);
    }
    assert.equal((await call(running.url, 'GET', `/v2/match?${base}`)).status, 401);
    host.close();
    other.close();
  });
});

describe('lobby.watch', () => {
  const updates = (socket: TestSocket) =>
    socket.messages.filter((m) => m.stream_data).map((m) => ({ stream: m.stream_data.stream, ...JSON.parse(m.stream_data.data) }));

  it('streams label changes and closes to watching sockets until they stop', async () => {
    const host = await Member.signUp(running.url, 'hal');
    const watcher = await Member.signUp(running.url, 'wes');
    const watched = await watcher.socket.request({ rpc: { id: 'lobby.watch', payload: JSON.stringify({ watch: true }) } });
    assert.equal(watched.error, undefined);

    const id = await host.createRoom(running.url, { name: 'First' });
    const created = await watcher.socket.next((m) => m.stream_data);
    assert.deepEqual(created.stream_data.stream, { mode: 100, subject: '', subcontext: '', label: 'lobby.rooms' });
    await host.join(id);
    const state = await host.nextState();
    await host.ask(id, 1, { base_revision: state.revision, name: 'Renamed' });
    await watcher.socket.next((m) => m.stream_data && JSON.parse(m.stream_data.data).label.includes('Renamed'));
    await setPhase(id, 'closed');
    await watcher.socket.next((m) => m.stream_data && JSON.parse(m.stream_data.data).closed === true);
    const seen = updates(watcher.socket);
    assert.deepEqual(
      seen.map((u) => [u.id, JSON.parse(u.label).name, JSON.parse(u.label).players, u.closed]),
      [
        [id, 'First', 0, false],
        [id, 'First', 1, false],
        [id, 'Renamed', 1, false],
        [id, 'Renamed', 1, true],
      ],
    );

    await watcher.socket.request({ rpc: { id: 'lobby.watch', payload: JSON.stringify({ watch: false }) } });
    await host.createRoom(running.url, { name: 'Second' });
    await sleep(50);
    assert.equal(updates(watcher.socket).length, seen.length);
    host.close();
    watcher.close();
  });

  it('sends rooms of another node only when the nodes are linked', async () => {
    const watcher = await Member.signUp(running.url, 'wes');
    const other = await Member.signUp(node2(), 'ona');
    await watcher.socket.request({ rpc: { id: 'lobby.watch', payload: JSON.stringify({ watch: true }) } });
    await other.createRoom(node2(), { name: 'Far' });
    running.service.config.linked = true;
    await other.createRoom(node2(), { name: 'Linked' });
    await watcher.socket.next((m) => m.stream_data);
    await sleep(50);
    assert.deepEqual(updates(watcher.socket).map((u) => JSON.parse(u.label).name), ['Linked']);
    watcher.close();
    other.close();
  });

  it('is a socket call only', async () => {
    const host = await Member.signUp(running.url, 'hal');
    assert.equal((await rpc(running.url, host.token, 'lobby.watch', { watch: true })).status, 400);
    const refused = await host.socket.request({ rpc: { id: 'lobby.watch', payload: JSON.stringify({ watch: 'yes' }) } });
    assert.ok(refused.error);
    host.close();
  });
});

describe('GET /qelm/stats', () => {
  it('answers the counts and the announcement that test control sets', async () => {
    const host = await Member.signUp(running.url, 'hal');
    const stats = async () => (await call(running.url, 'GET', '/qelm/stats')).body;
    const first = await stats();
    assert.deepEqual({ ...first, online: first.online >= 1 }, { online: true, in_game: 0, registered: 1, games_24h: 0 });
    await call(running.url, 'PUT', '/__test/lobby/announcement', { body: { text: 'Maintenance at noon', level: 'warn', updated_at: 7 } });
    assert.deepEqual((await stats()).announcement, { text: 'Maintenance at noon', level: 'warn', updated_at: 7 });
    await call(running.url, 'PUT', '/__test/lobby/announcement', { body: { text: '' } });
    assert.equal((await stats()).announcement, undefined);
    host.close();
  });
});

describe('the lobby chat', () => {
  it('is a room channel that keeps no history when joined without persistence', async () => {
    const [ann, bob] = [await Member.signUp(running.url, 'ann'), await Member.signUp(running.url, 'bob')];
    const join = (m: Member) => m.socket.request({ channel_join: { target: 'lobby.global', type: 1, persistence: false, hidden: false } });
    const joined = await join(ann);
    await join(bob);
    assert.equal(joined.channel.id, '2...lobby.global');
    await ann.socket.request({ channel_message_send: { channel_id: joined.channel.id, content: JSON.stringify({ text: 'hello' }) } });
    const heard = await bob.socket.next((m) => m.channel_message);
    assert.equal(JSON.parse(heard.channel_message.content).text, 'hello');
    const history = await call(running.url, 'GET', `/v2/channel/${encodeURIComponent(joined.channel.id)}?limit=10&forward=false`, { token: ann.token });
    assert.deepEqual(history.body.messages ?? [], []);
    ann.close();
    bob.close();
  });
});
