import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, rpc, sleep, startService, type Running } from './helpers.js';
import { Member, seedMap } from './roomHelpers.js';

let running: Running;
before(async () => {
  running = await startService();
});
after(() => running.close());
beforeEach(async () => {
  running.service.reset();
  Member.map = await seedMap(running.url, { players: 8 });
});

const control = async (method: string, path: string, body?: object) => {
  const answer = await call(running.url, method, `/__test/crowd${path}`, body ? { body } : {});
  assert.equal(answer.status, 200, `${path}: ${JSON.stringify(answer.body)}`);
  return answer.body;
};

const streamUpdates = (member: Member) =>
  member.socket.messages.filter((m) => m.stream_data?.stream?.label === 'lobby.rooms').map((m) => JSON.parse(m.stream_data.data) as { id: string; label: string; closed: boolean });

async function waitFor(test: () => Promise<boolean> | boolean, what: string, ms = 5000): Promise<void> {
  const deadline = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

describe('crowd rooms', () => {
  it('lists seeded rooms in lobby.rooms and the match listing with their build', async () => {
    const viewer = await Member.signUp(running.url, 'viv');
    const { rooms } = await control('POST', '/rooms', { count: 30, build: 'crowdbuild', seed: 7 });
    assert.equal(rooms.length, 30);
    const listed = JSON.parse((await rpc(running.url, viewer.token, 'lobby.rooms', { build: 'crowdbuild' })).body.payload).rooms as { id: string; label: string }[];
    assert.deepEqual(listed.map((r) => r.id).sort(), [...rooms].sort());
    for (const { label } of listed) {
      const fields = JSON.parse(label);
      assert.equal(fields.v, 1);
      assert.match(fields.host, /^crowd_h\d+$/);
      assert.ok(fields.players >= 1 && fields.players <= fields.max, label);
    }
    const matches = await call(running.url, 'GET', '/v2/match?limit=100&authoritative=true&query=%2Blabel.build%3Acrowdbuild', { token: viewer.token });
    assert.equal(matches.body.matches.length, 30);
    assert.ok(matches.body.matches.every((m: { size: number }) => m.size >= 1), 'the seeded players are present');
    viewer.close();
  });

  it('streams label changes at the rate asked, then closes every room when the crowd ends', async () => {
    const watcher = await Member.signUp(running.url, 'wes');
    await watcher.socket.request({ rpc: { id: 'lobby.watch', payload: JSON.stringify({ watch: true }) } });
    const { rooms } = await control('POST', '/rooms', { count: 50, seed: 3 });
    await waitFor(() => streamUpdates(watcher).filter((u) => JSON.parse(u.label).host !== '').length >= 50, 'the seeded rooms');
    await sleep(100);
    const seeded = streamUpdates(watcher).length;
    const started = Date.now();
    assert.deepEqual(await control('POST', '/stream', { rate: 100, seconds: 1, seed: 9 }), { updates: 100 });
    await waitFor(async () => (await control('GET', '')).streaming === false, 'the stream to finish');
    assert.ok(Date.now() - started >= 950, 'the updates are spread over the second');
    await sleep(50);
    const changes = streamUpdates(watcher).slice(seeded);
    // A re-opened room sends two updates (opened, then its host's arrival): the last may overshoot.
    assert.ok(changes.length >= 100 && changes.length <= 101, `${changes.length} updates`);
    assert.ok(changes.some((u) => u.closed), 'some rooms close');
    assert.ok(changes.some((u) => !rooms.includes(u.id) && !u.closed), 'others open');
    assert.ok(changes.some((u) => JSON.parse(u.label).phase === 'playing'), 'games start');

    await control('POST', '/end');
    await sleep(50);
    const open = new Map<string, boolean>();
    for (const update of streamUpdates(watcher)) open.set(update.id, !update.closed);
    assert.deepEqual([...open.values()].filter(Boolean), [], 'every room the watcher saw is closed');
    const listed = JSON.parse((await rpc(running.url, watcher.token, 'lobby.rooms', {})).body.payload).rooms;
    assert.deepEqual(listed, []);
    watcher.close();
  });

  it('refuses rooms without a map, and bad counts', async () => {
    for (const body of [{ count: 0 }, { count: 'many' }, { count: 5, build: 7 }]) {
      assert.equal((await call(running.url, 'POST', '/__test/crowd/rooms', { body })).status, 400, JSON.stringify(body));
    }
    running.service.reset();
    assert.equal((await call(running.url, 'POST', '/__test/crowd/rooms', { body: { count: 5 } })).status, 400);
  });
});

describe('crowd friends', () => {
  it('brings friends online, changes their status, writes direct messages and leaves', async () => {
    const user = await Member.signUp(running.url, 'una');
    const { friends } = await control('POST', '/friends', { user: user.userId, count: 20 });
    assert.equal(friends.length, 20);
    const listing = await call(running.url, 'GET', '/v2/friend?limit=500', { token: user.token });
    assert.deepEqual(listing.body.friends.map((f: { state: number }) => f.state), new Array(20).fill(0));
    await user.socket.request({ status_follow: { user_ids: friends.map((f: { id: string }) => f.id) } });
    await control('POST', '/rooms', { count: 5 });

    await control('POST', '/presence', { rate: 200, seconds: 1 });
    await waitFor(() => user.socket.messages.filter((m) => m.status_presence_event).length >= 20 + 150, 'presence events');
    const joins = user.socket.messages.flatMap((m) => m.status_presence_event?.joins ?? []);
    const states = new Set(joins.map((p: { status: string }) => (p.status === '' ? 'online' : JSON.parse(p.status).state)));
    assert.deepEqual([...states].sort(), ['in_game', 'online', 'room']);

    await control('POST', '/messages', { count: 30, rate: 200 });
    const notices = () => user.socket.messages.flatMap((m) => m.notifications?.notifications ?? []);
    await waitFor(() => notices().filter((n) => n.code === 101).length === 30, 'message notices');
    assert.ok(notices().some((n) => n.code === -1), 'a friend opening the conversation notifies');

    const ended = await control('POST', '/end');
    assert.equal(ended.friends_online, 0);
    await waitFor(() => running.service.social.presences.statusesOf(friends[0].id).length === 0, 'presences to leave');
    const after = await call(running.url, 'GET', '/v2/friend?limit=500', { token: user.token });
    assert.ok(after.body.friends.every((f: { user: { online: boolean } }) => !f.user.online), 'friends stay, offline');
    user.close();
  });

  it('writes lines into the lobby channel for whoever joined it', async () => {
    const user = await Member.signUp(running.url, 'lou');
    await user.socket.request({ channel_join: { target: 'lobby.global', type: 1, persistence: false, hidden: false } });
    await control('POST', '/chat', { count: 25, rate: 500 });
    const lines = () => user.socket.messages.filter((m) => m.channel_message?.channel_id === '2...lobby.global');
    await waitFor(() => lines().length === 25, 'chat lines');
    assert.match(JSON.parse(lines()[0].channel_message.content).text, /\(1\)$/);
    await control('POST', '/end');
    user.close();
  });

  it('answers 404 for an unknown user', async () => {
    assert.equal((await call(running.url, 'POST', '/__test/crowd/friends', { body: { user: 'nobody', count: 3 } })).status, 404);
  });
});
