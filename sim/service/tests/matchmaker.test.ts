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
  await settings({ interval_ms: 10 });
});

const settings = (body: object) => call(running.url, 'PUT', '/__test/matchmaker', { body });
const waiting = async (): Promise<any[]> => (await call(running.url, 'GET', '/__test/matchmaker')).body.tickets;
const players: Member[] = [];
const player = async (name: string, base = running.url) => {
  const member = await Member.signUp(base, name);
  players.push(member);
  return member;
};
beforeEach(() => {
  for (const member of players.splice(0)) member.close();
});

function add(member: Member, queue = '1v1', ticketBuild = build, fields: object = {}): Promise<any> {
  return member.socket.request({
    matchmaker_add: { min_count: 2, max_count: 2, query: '*', string_properties: { queue, build: ticketBuild }, numeric_properties: { rating: 1500 }, ...fields },
  });
}
const ticketOf = async (member: Member, queue = '1v1', ticketBuild = build): Promise<string> => (await add(member, queue, ticketBuild)).matchmaker_ticket.ticket;
const matchedOf = (member: Member): Promise<any> => member.socket.next((m) => m.matchmaker_matched).then((m) => m.matchmaker_matched);
const wasMatched = (member: Member): boolean => member.socket.messages.some((m) => m.matchmaker_matched);

describe('matchmaker pairing', () => {
  it('pairs tickets of the same queue and build only, oldest first', async () => {
    const [a, b, c, d, e] = await Promise.all(['ada', 'bo', 'cy', 'di', 'ed'].map((name) => player(name)));
    const tickets = [await ticketOf(a!), await ticketOf(b!, '1v1', 'b2'), await ticketOf(c!, '2v2'), await ticketOf(d!), await ticketOf(e!)];
    const [first, second] = [await matchedOf(a!), await matchedOf(d!)];
    assert.equal(first.ticket, tickets[0]);
    assert.equal(second.ticket, tickets[3]);
    assert.equal(first.match_id, second.match_id);
    assert.deepEqual(first.users.map((u: any) => u.presence.user_id), [a!.userId, d!.userId]);
    assert.equal(first.self.presence.user_id, a!.userId);
    assert.deepEqual(first.self.string_properties, { queue: '1v1', build });
    await sleep(50);
    assert.deepEqual((await waiting()).map((t) => t.ticket), [tickets[1], tickets[2], tickets[4]]);
    for (const m of [b!, c!, e!]) assert.equal(wasMatched(m), false);
  });

  it('makes a 2v2 of four players, in two teams', async () => {
    const four = await Promise.all(['f', 'g', 'h', 'i'].map((name) => player(name)));
    for (const m of four.slice(0, 3)) await ticketOf(m, '2v2');
    await sleep(50);
    assert.equal(wasMatched(four[0]!), false, 'three players are no 2v2');
    await ticketOf(four[3]!, '2v2');
    const events = await Promise.all(four.map(matchedOf));
    assert.equal(new Set(events.map((e) => e.match_id)).size, 1);
    const room = running.service.rooms.find(events[0].match_id)!;
    assert.deepEqual(room.seats.map((s) => [s.user_id, s.team]), four.map((m, i) => [m.userId, i % 2]));
  });

  it('never pairs a user with himself', async () => {
    const [solo, other] = [await player('solo'), await player('other')];
    const first = await ticketOf(solo);
    await ticketOf(solo);
    await sleep(50);
    assert.equal(wasMatched(solo), false);
    await ticketOf(other);
    const matched = await matchedOf(solo);
    assert.equal(matched.ticket, first);
    assert.deepEqual(matched.users.map((u: any) => u.presence.user_id), [solo.userId, other.userId]);
    assert.equal((await waiting()).length, 1, "the user's second ticket waits on");
  });

  it('forgets the tickets of a closed socket, and a removed ticket', async () => {
    const [gone, kept, late] = [await player('gone'), await player('kept'), await player('late')];
    await ticketOf(gone);
    gone.close();
    await gone.socket.closed;
    await sleep(20);
    assert.deepEqual(await waiting(), []);
    const ticket = await ticketOf(kept);
    assert.deepEqual(await kept.socket.request({ matchmaker_remove: { ticket } }), { cid: '2' });
    assert.deepEqual((await kept.socket.request({ matchmaker_remove: { ticket } })).error, { code: 3, message: 'Matchmaker ticket not found' });
    await ticketOf(late);
    await sleep(50);
    assert.equal(wasMatched(late), false);
  });
});

describe('matchmaker refusals', () => {
  it('answers with the module codes and the server texts', async () => {
    const member = await player('rae');
    const elsewhere = await player('sam', running.service.nodes[1]!.url);
    const cases: [string, () => Promise<any>, object][] = [
      ['min count', () => add(member, '1v1', build, { min_count: 1 }), { code: 3, message: 'Invalid minimum count, must be >= 2' }],
      ['max count', () => add(member, '1v1', build, { max_count: 1 }), { code: 3, message: 'Invalid maximum count, must be >= minimum count' }],
      ['min count as text', () => add(member, '1v1', build, { min_count: 'two' }), { code: 3, message: 'Invalid minimum count, must be >= 2' }],
      ['max count as text', () => add(member, '1v1', build, { max_count: 'two' }), { code: 3, message: 'Invalid maximum count, must be >= minimum count' }],
      ['fractional count', () => add(member, '1v1', build, { min_count: 2.5, max_count: 3 }), { code: 3, message: 'Invalid minimum count, must be >= 2' }],
      ['queue', () => add(member, '3v3'), { code: 7, message: 'invalid_queue' }],
      ['node', () => add(elsewhere), { code: 7, message: 'wrong_node' }],
      ['build', () => add(member, '1v1', ''), { code: 7, message: 'build_mismatch' }],
    ];
    for (const [what, request, error] of cases) assert.deepEqual((await request()).error, error, what);
    await settings({ draining: true });
    assert.deepEqual((await add(member)).error, { code: 7, message: 'queue_unavailable' });
    assert.deepEqual(await waiting(), []);
  });

  it('announces a match without a room when none can be made', async () => {
    await settings({ omit_match_id: true });
    const [a, b] = [await player('ola'), await player('pia')];
    await ticketOf(a);
    await ticketOf(b);
    const matched = await matchedOf(a);
    assert.equal(matched.match_id, undefined);
    assert.equal(typeof matched.token, 'string');
    assert.deepEqual(running.service.rooms.all(), []);
  });
});

describe('ranked rooms', () => {
  async function matchedPair(names: [string, string]) {
    const [a, b] = [await player(names[0]), await player(names[1])];
    await ticketOf(a);
    await ticketOf(b);
    const { match_id: id } = await matchedOf(a);
    return { a, b, id: id as string };
  }

  it('seats the matched players only, and closes with match_declined when one stays away', async () => {
    await settings({ accept_ms: 1000 });
    const stranger = await player('zed');
    const { a, id } = await matchedPair(['kai', 'lu']);
    assert.match(id, /^[0-9a-f-]{36}\.node-1$/);
    await a.join(id);
    assert.deepEqual((await stranger.join(id)).error, { code: 5, message: 'room_full' });
    const state = await a.nextState();
    assert.equal(state.mode, 'ranked');
    assert.equal(state.slots.length, 2);
    assert.equal(state.slots[1].kind, 'human', "the absent player's seat is kept");
    const closed = await a.next((m) => m.op === 108);
    assert.deepEqual(closed.data, { reason: 'match_declined' });
  });

  it('starts when every player is ready and closes with game_over after the game', async () => {
    const { a, b, id } = await matchedPair(['max', 'ned']);
    for (const m of [a, b]) {
      await m.join(id);
      await m.nextState();
    }
    let state: any;
    for (const m of [a, b]) {
      state = (await m.ask(id, 5, { sha256: digest, status: 'installed' })).data;
      await m.ask(id, 4, { ready: true, revision: state.revision, build, map_sha256: digest });
    }
    const started = await a.next((m) => m.op === 105);
    assert.equal(typeof started.data.game_id, 'string');
    await sleep(200);
    assert.equal(running.service.rooms.find(id)?.closed, false, 'a room whose players all came stays after the accept window');
    await call(running.url, 'POST', '/__test/rooms/end', { body: { room_id: id, status: 'finished' } });
    assert.equal((await b.next((m) => m.op === 106)).data.status, 'finished');
    assert.deepEqual((await b.next((m) => m.op === 108)).data, { reason: 'game_over' });
  });

  it('plays its game as a ranked game of its queue, and the history says so', async () => {
    const { a, b, id } = await matchedPair(['ray', 'sol']);
    for (const m of [a, b]) {
      await m.join(id);
      await m.nextState();
    }
    for (const m of [a, b]) {
      const state = (await m.ask(id, 5, { sha256: digest, status: 'installed' })).data;
      await m.ask(id, 4, { ready: true, revision: state.revision, build, map_sha256: digest });
    }
    const gameId = (await a.next((m) => m.op === 105)).data.game_id as string;
    const ended = await call(running.url, 'POST', `/__test/games/${gameId}/end`, {});
    assert.deepEqual([ended.body.mode, ended.body.queue], ['ranked', '1v1']);
    const history = await rpc(running.url, a.token, 'stats.history', { user_id: '', before: 0, limit: 10 });
    const [record] = JSON.parse(history.body.payload).games;
    assert.deepEqual([record.game_id, record.mode, record.queue], [gameId, 'ranked', '1v1']);
  });

  it('keeps its players, and closes with match_declined when one leaves before the game', async () => {
    const { a, b, id } = await matchedPair(['oli', 'pam']);
    for (const m of [a, b]) {
      await m.join(id);
      await m.nextState();
    }
    for (const op of [6, 7]) assert.deepEqual((await a.ask(id, op, { user_id: b.userId })).data, { op, code: 'forbidden' }, 'no kick, no host transfer');
    b.send(id, 12);
    assert.deepEqual((await a.next((m) => m.op === 108)).data, { reason: 'match_declined' });
  });
});
