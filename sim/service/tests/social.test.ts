import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, register, rpc, sleep, startService, TestSocket, type Running } from './helpers.js';

let running: Running;
before(async () => {
  running = await startService({ nodeCount: 2 });
});
after(() => running.close());
beforeEach(() => running.service.reset());

const node2 = () => running.service.nodes[1]!.url;

interface Player {
  id: string;
  name: string;
  token: string;
}

async function player(name: string): Promise<Player> {
  const session = await register(running.url, `${name}@example.com`, name);
  const answer = await call(running.url, 'GET', '/v2/account', { token: session.token });
  return { id: answer.body.user.id, name, token: session.token };
}

const friend = (by: Player, query: string, method = 'POST') => call(running.url, method, `/v2/friend?${query}&`, { token: by.token });
const friends = async (of: Player) =>
  ((await call(running.url, 'GET', '/v2/friend?limit=100&', { token: of.token })).body.friends as any[]).map((f) => [f.user.username, f.state]);
const notices = (socket: TestSocket) => socket.messages.filter((m) => m.notifications).flatMap((m) => m.notifications.notifications);

async function mutualFriends(a: Player, b: Player): Promise<void> {
  await friend(a, `ids=${b.id}`);
  await friend(b, `ids=${a.id}`);
}

describe('friends', () => {
  it('requests with -2, accepts with -3 and lists both sides', async () => {
    const [ann, bob] = [await player('ann'), await player('bob')];
    const bobSocket = await TestSocket.open(running.url, bob.token);
    assert.equal((await friend(ann, 'usernames=bob')).status, 200);
    assert.deepEqual([await friends(ann), await friends(bob)], [[['bob', 1]], [['ann', 2]]]);
    const request = await bobSocket.next((m) => m.notifications);
    const notice = request.notifications.notifications[0];
    assert.deepEqual([notice.code, JSON.parse(notice.content), notice.sender_id, notice.persistent], [-2, { username: 'ann' }, ann.id, true]);
    const annSocket = await TestSocket.open(running.url, ann.token);
    await friend(bob, `ids=${ann.id}`);
    assert.deepEqual([await friends(ann), await friends(bob)], [[['bob', 0]], [['ann', 0]]]);
    assert.equal((await annSocket.next((m) => m.notifications)).notifications.notifications[0].code, -3);
    annSocket.close();
    bobSocket.close();
  });

  it('deletes both sides, keeps the other side\'s block, and ignores requests from a blocked player', async () => {
    const [ann, bob] = [await player('ann'), await player('bob')];
    await mutualFriends(ann, bob);
    await friend(ann, `ids=${bob.id}`, 'DELETE');
    assert.deepEqual([await friends(ann), await friends(bob)], [[], []]);
    await mutualFriends(ann, bob);
    await call(running.url, 'POST', `/v2/friend/block?ids=${bob.id}&`, { token: ann.token });
    assert.deepEqual([await friends(ann), await friends(bob)], [[['bob', 3]], []]);
    await friend(bob, `ids=${ann.id}`);
    assert.deepEqual([await friends(ann), await friends(bob)], [[['bob', 3]], []]);
    await friend(bob, `ids=${ann.id}`, 'DELETE');
    assert.deepEqual(await friends(ann), [['bob', 3]]);
  });

  it('refuses the own user, ids that are no UUID and empty requests', async () => {
    const ann = await player('ann');
    for (const [query, message] of [
      [`ids=${ann.id}`, 'Cannot add self as friend.'],
      ['usernames=ANN', 'Cannot add self as friend.'],
      ['ids=nobody', "Invalid user ID 'nobody'."],
      ['', 'Specify at least one ID or username.'],
    ]) {
      const answer = await friend(ann, query!);
      assert.deepEqual([answer.status, answer.body.message], [400, message], query);
    }
  });

  it('looks users up by id and name, with whether they are online', async () => {
    const [ann, bob] = [await player('ann'), await player('bob')];
    const socket = await TestSocket.open(running.url, bob.token);
    const answer = await call(running.url, 'GET', `/v2/user?ids=${ann.id}&usernames=BOB&usernames=nobody&`, { token: ann.token });
    assert.deepEqual(
      answer.body.users.map((u: any) => [u.username, u.online]),
      [
        ['ann', false],
        ['bob', true],
      ],
    );
    socket.close();
  });
});

describe('status', () => {
  it('answers a follow with present sessions, then sends changes and departures as leaves and joins', async () => {
    const [ann, bob] = [await player('ann'), await player('bob')];
    const bobSocket = await TestSocket.open(running.url, bob.token);
    const annSocket = await TestSocket.open(running.url, ann.token);
    const followed = await annSocket.request({ status_follow: { user_ids: [bob.id] } });
    assert.deepEqual(
      followed.status.presences.map((p: any) => [p.user_id, p.username, p.status]),
      [[bob.id, 'bob', '']],
    );
    await bobSocket.request({ status_update: { status: '{"state":"online"}' } });
    const change = (await annSocket.next((m) => m.status_presence_event)).status_presence_event;
    assert.deepEqual([change.leaves.map((p: any) => p.status), change.joins.map((p: any) => p.status)], [[''], ['{"state":"online"}']]);
    assert.equal(change.leaves[0].session_id, change.joins[0].session_id);
    bobSocket.close();
    const gone = await annSocket.next((m) => m.status_presence_event?.joins.length === 0);
    assert.deepEqual(gone.status_presence_event.leaves.map((p: any) => p.status), ['{"state":"online"}']);
    annSocket.close();
  });

  it('on linked nodes sends only events of its own node, while lobby.presence sees every node', async () => {
    running.service.config.linked = true;
    const [ann, bob] = [await player('ann'), await player('bob')];
    await mutualFriends(ann, bob);
    const annSocket = await TestSocket.open(running.url, ann.token);
    const bobElsewhere = await TestSocket.open(node2(), bob.token);
    await bobElsewhere.request({ status_update: { status: '{"state":"room"}' } });
    const followed = await annSocket.request({ status_follow: { user_ids: [bob.id] } });
    assert.deepEqual(followed.status.presences, []);
    const answer = await rpc(running.url, ann.token, 'lobby.presence', { user_ids: [bob.id, ann.id] });
    assert.deepEqual(JSON.parse(answer.body.payload).players, [
      { user: bob.id, status: '{"state":"room"}' },
      { user: ann.id, status: '' },
    ]);
    await sleep(50);
    assert.equal(annSocket.messages.filter((m) => m.status_presence_event).length, 0);
    annSocket.close();
    bobElsewhere.close();
  });

  it('lobby.presence answers the most recently updated status of a player with two sockets', async () => {
    const [ann, bob] = [await player('ann'), await player('bob')];
    const older = await TestSocket.open(running.url, bob.token);
    const newer = await TestSocket.open(node2(), bob.token);
    await newer.request({ status_update: { status: '{"state":"online"}' } });
    await older.request({ status_update: { status: '{"state":"in_game"}' } });
    const answer = await rpc(running.url, ann.token, 'lobby.presence', { user_ids: [bob.id] });
    assert.deepEqual(JSON.parse(answer.body.payload).players, [{ user: bob.id, status: '{"state":"in_game"}' }]);
    older.close();
    newer.close();
  });
});

describe('direct chat', () => {
  async function pair() {
    const [ann, bob] = [await player('ann'), await player('bob')];
    await mutualFriends(ann, bob);
    const annSocket = await TestSocket.open(running.url, ann.token);
    const bobSocket = await TestSocket.open(running.url, bob.token);
    return { ann, bob, annSocket, bobSocket };
  }

  const send = (socket: TestSocket, channelId: string, text: string) =>
    socket.request({ channel_message_send: { channel_id: channelId, content: JSON.stringify({ text }) } });

  it('opens a sorted channel id, hints the other user with -1 on every join while they are out, and sends 101 for messages they miss', async () => {
    const { ann, bob, annSocket, bobSocket } = await pair();
    const joined = await annSocket.request({ channel_join: { target: bob.id, type: 2, persistence: true, hidden: false } });
    const [one, two] = [ann.id, bob.id].sort();
    assert.deepEqual([joined.channel.id, joined.channel.user_id_one, joined.channel.user_id_two], [`4.${one}.${two}.`, one, two]);
    await annSocket.request({ channel_join: { target: bob.id, type: 2, persistence: true, hidden: false } });
    await send(annSocket, joined.channel.id, '你好');
    await bobSocket.next(() => notices(bobSocket).length === 3);
    assert.deepEqual(
      notices(bobSocket).map((n) => [n.code, JSON.parse(n.content), n.sender_id]),
      [
        [-1, { username: 'ann' }, ann.id],
        [-1, { username: 'ann' }, ann.id],
        [101, { username: 'ann', text: '你好' }, ann.id],
      ],
    );
    // Bob joins hidden: no hint goes back, and the next message reaches him as a channel message only.
    await bobSocket.request({ channel_join: { target: ann.id, type: 2, persistence: true, hidden: true } });
    const ack = await send(annSocket, joined.channel.id, 'gg');
    assert.equal(ack.channel_message_ack.channel_id, joined.channel.id);
    const live = (await bobSocket.next((m) => m.channel_message)).channel_message;
    assert.deepEqual([live.sender_id, live.username, JSON.parse(live.content)], [ann.id, 'ann', { text: 'gg' }]);
    await annSocket.next((m) => m.channel_message);
    assert.equal(notices(annSocket).length, 0);
    await sleep(30);
    assert.equal(notices(bobSocket).length, 3);
    // Closing Bob's socket leaves the channel: the next message is a notice again.
    bobSocket.close();
    await bobSocket.closed;
    await sleep(30);
    const bobAgain = await TestSocket.open(running.url, bob.token);
    await send(annSocket, joined.channel.id, 'still there?');
    assert.equal((await bobAgain.next((m) => m.notifications)).notifications.notifications[0].code, 101);
    annSocket.close();
    bobAgain.close();
  });

  it('keeps the history, lists it newest first with a cursor, and only for the two users', async () => {
    const { bob, annSocket } = await pair();
    const joined = await annSocket.request({ channel_join: { target: bob.id, type: 2, persistence: true, hidden: false } });
    for (const text of ['one', 'two', 'three']) await send(annSocket, joined.channel.id, text);
    const path = `/v2/channel/${encodeURIComponent(joined.channel.id)}?limit=2&forward=false&`;
    const first = await call(running.url, 'GET', path, { token: bob.token });
    assert.deepEqual(first.body.messages.map((m: any) => JSON.parse(m.content).text), ['three', 'two']);
    const rest = await call(running.url, 'GET', `${path}cursor=${first.body.next_cursor}&`, { token: bob.token });
    assert.deepEqual([rest.body.messages.map((m: any) => JSON.parse(m.content).text), rest.body.next_cursor], [['one'], undefined]);
    const carl = await player('carl');
    assert.equal((await call(running.url, 'GET', path, { token: carl.token })).status, 403);
    annSocket.close();
  });

  it('refuses content that is no JSON object, a channel not joined, a muted user and a user who blocked the sender', async () => {
    const { ann, bob, annSocket, bobSocket } = await pair();
    const joined = await annSocket.request({ channel_join: { target: bob.id, type: 2, persistence: true, hidden: false } });
    const notObject = await annSocket.request({ channel_message_send: { channel_id: joined.channel.id, content: '"text"' } });
    assert.equal(notObject.error.code, 3);
    assert.equal((await send(bobSocket, joined.channel.id, 'not joined')).error.code, 3);
    await call(running.url, 'PUT', '/__test/social/mute', { body: { user_id: ann.id, muted: true } });
    assert.equal((await send(annSocket, joined.channel.id, 'hi')).error.message, 'muted');
    await call(running.url, 'POST', `/v2/friend/block?ids=${ann.id}&`, { token: bob.token });
    const refused = await annSocket.request({ channel_join: { target: bob.id, type: 2, persistence: true, hidden: false } });
    assert.equal(refused.error.code, 3);
    annSocket.close();
    bobSocket.close();
  });

  it('has room channels that reach every member', async () => {
    const { annSocket, bobSocket } = await pair();
    const joined = await annSocket.request({ channel_join: { target: 'lobby', type: 1, persistence: false, hidden: false } });
    await bobSocket.request({ channel_join: { target: 'lobby', type: 1, persistence: false, hidden: false } });
    assert.equal(joined.channel.id, '2...lobby');
    await send(bobSocket, '2...lobby', 'hello all');
    const heard = (await annSocket.next((m) => m.channel_message)).channel_message;
    assert.deepEqual([heard.room_name, JSON.parse(heard.content).text, heard.persistent], ['lobby', 'hello all', false]);
    annSocket.close();
    bobSocket.close();
  });
});

describe('room invitations', () => {
  it('invites mutual friends only, to an open room of the service, with its name', async () => {
    const [ann, bob, carl] = [await player('ann'), await player('bob'), await player('carl')];
    await mutualFriends(ann, bob);
    const map = (await call(running.url, 'POST', '/__test/maps', { body: { name: 'Dune', players: 2 } })).body;
    const created = await rpc(node2(), ann.token, 'room.create', {
      name: 'Tank rush', mode: 'normal', password: '', map_sha256: map.sha256, capacity: 2, build: 'b1',
    });
    const room = JSON.parse(created.body.payload).room_id as string;
    const bobSocket = await TestSocket.open(running.url, bob.token);
    const invite = (to: Player, roomId: string) => rpc(running.url, ann.token, 'room.invite', { user_id: to.id, room_id: roomId });
    assert.equal((await invite(carl, room)).body.message, 'not_friends');
    for (const other of [room.replace(/\.node-2$/, '.node-9'), room.replace(/^.{8}/, '00000000'), 'lobby']) {
      assert.equal((await invite(bob, other)).body.message, 'room_unavailable', other);
    }
    assert.equal((await invite(bob, room)).status, 200);
    const notice = (await bobSocket.next((m) => m.notifications)).notifications.notifications[0];
    assert.deepEqual([notice.code, JSON.parse(notice.content)], [100, { room_id: room, room_name: 'Tank rush', from: 'ann' }]);
    bobSocket.close();
  });

  it('sends any notification from test control', async () => {
    const ann = await player('ann');
    const socket = await TestSocket.open(running.url, ann.token);
    await call(running.url, 'POST', '/__test/social/notify', { body: { user_id: ann.id, code: -1, content: { username: 'bob' }, sender_id: 'x' } });
    const notice = (await socket.next((m) => m.notifications)).notifications.notifications[0];
    assert.deepEqual([notice.code, JSON.parse(notice.content), notice.sender_id], [-1, { username: 'bob' }, 'x']);
    socket.close();
  });
});
