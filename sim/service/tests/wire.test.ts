// The page's own client library, nakama-js 2.8.0, against the stand-in: what it sends must be
// understood, and what the stand-in answers must be read as the library expects.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Client, Session, type Notification, type Socket } from '@heroiclabs/nakama-js';
import { WebSocket } from 'ws';
import { defaultServerKey } from '../src/settings.js';
import { call, sleep, startService, type Running } from './helpers.js';

// Node 20 has fetch but no WebSocket; the library's socket adapter uses the global one.
(globalThis as { WebSocket?: unknown }).WebSocket ??= WebSocket;

let running: Running;
let client: Client;
before(async () => {
  running = await startService();
  const { hostname, port } = new URL(running.url);
  client = new Client(defaultServerKey, hostname, port, false, 10000, false);
});
after(() => running.close());

// A socket whose notifications and disconnect are recorded.
function watchedSocket(heartbeatMs?: number) {
  const socket: Socket = client.createSocket(false, false);
  if (heartbeatMs) socket.setHeartbeatTimeoutMs(heartbeatMs);
  const notifications: Notification[] = [];
  let heartbeatLost = false;
  const disconnected = new Promise<{ reason?: string }>((resolve) => {
    socket.ondisconnect = (event: Event) => resolve(event as Event & { reason?: string });
  });
  socket.onnotification = (n) => notifications.push(n);
  socket.onheartbeattimeout = () => {
    heartbeatLost = true;
  };
  return { socket, notifications, disconnected, heartbeatLost: () => heartbeatLost };
}

async function rejection(promise: Promise<unknown>): Promise<{ status: number; body: any }> {
  try {
    await promise;
  } catch (error) {
    assert.ok(error instanceof Response, `expected a Response, got ${String(error)}`);
    return { status: error.status, body: await error.json() };
  }
  assert.fail('the call succeeded');
}

describe('nakama-js 2.8.0 against the stand-in', () => {
  it('registers, signs in by name, reads the account and calls remote procedures', async () => {
    const made = await client.authenticateEmail('Wire@example.com', 'password1', true, 'wire');
    assert.equal(made.created, true);
    assert.equal(made.username, 'wire');
    const session = await client.authenticateEmail('wire', 'password1', false);
    assert.equal(session.user_id, made.user_id);
    assert.ok(session.expires_at! > Date.now() / 1000 && session.refresh_expires_at! > session.expires_at!);

    const account = await client.getAccount(session);
    assert.equal(account.user?.username, 'wire');
    assert.equal(account.email, 'Wire@example.com');

    running.service.rpc.register('wire.echo', ({ caller }, payload) => ({ got: payload, user: caller.username }));
    const answer = await client.rpc(session, 'wire.echo', { text: 'héllo', n: [1, 2] });
    assert.deepEqual(answer, { id: 'wire.echo', payload: { got: { text: 'héllo', n: [1, 2] }, user: 'wire' } });
    const changed = await client.rpc(session, 'account.change_password', { current: 'password1', password: 'password2' });
    assert.deepEqual(changed.payload, {});

    const missing = await rejection(client.rpc(session, 'no.such', {}));
    assert.deepEqual([missing.status, missing.body.message], [404, 'RPC function not found']);
    const wrong = await rejection(client.authenticateEmail('wire', 'password1', false));
    assert.deepEqual([wrong.status, wrong.body.message], [401, 'Invalid credentials.']);
  });

  it('refreshes an expired session and is refused after logout', async () => {
    await call(running.url, 'PUT', '/__test/lifetimes', { body: { token_seconds: 2 } });
    const signedIn = await client.authenticateDevice('wire-device-0001', true);
    await call(running.url, 'PUT', '/__test/lifetimes', { body: { token_seconds: 3600 } });
    // Restored, as the page restores a stored session, so the library does not warn about the
    // short lifetime.
    const session = Session.restore(signedIn.token, signedIn.refresh_token);
    await sleep(2100);
    assert.ok(session.isexpired(Date.now() / 1000));
    const expired = await rejection(client.getAccount(session));
    assert.deepEqual([expired.status, expired.body.message], [401, 'Auth token invalid']);

    await client.sessionRefresh(session);
    assert.ok(!session.isexpired(Date.now() / 1000 + 60));
    assert.equal(session.user_id, signedIn.user_id);
    assert.equal((await client.getAccount(session)).devices?.[0]?.id, 'wire-device-0001');

    await client.sessionLogout(session, session.token, session.refresh_token);
    const after = await rejection(client.getAccount(session));
    assert.deepEqual([after.status, after.body.message], [401, 'Auth token invalid']);
    const refreshAfter = await rejection(client.sessionRefresh(session));
    assert.equal(refreshAfter.status, 401);
  });

  it('keeps a socket alive with ping and pong and updates its status', async () => {
    const session = await client.authenticateDevice('wire-device-0002', true);
    const watched = watchedSocket(200);
    await watched.socket.connect(session, true);
    await sleep(900); // several heartbeats
    assert.equal(watched.heartbeatLost(), false);
    await watched.socket.updateStatus('In lobby');
    assert.equal(running.service.nodes[0]!.sockets.ofUser(session.user_id!)[0]?.status, 'In lobby');
    const answer = await watched.socket.rpc('account.logout_all', '{}');
    assert.equal(answer.id, 'account.logout_all');
    watched.socket.disconnect(false);
  });

  it('replaces the older socket of a user: notification -7, then a server-side session disconnect', async () => {
    const first = await client.authenticateDevice('wire-device-0003', true);
    const second = await client.authenticateDevice('wire-device-0003', false);
    const older = watchedSocket();
    await older.socket.connect(first, true);
    const newer = watchedSocket();
    await newer.socket.connect(second, true);

    const closed = await older.disconnected;
    assert.deepEqual(
      older.notifications.map((n) => [n.code, n.content]),
      [[-7, {}]],
    );
    assert.match(closed.reason ?? '', /server-side session disconnect/i);
    await newer.socket.updateStatus('still here');
    assert.equal(newer.notifications.length, 0);
    newer.socket.disconnect(false);
  });

  it('adds, removes and matches matchmaker tickets, and reads a refusal as the module code', async () => {
    const sockets = await Promise.all(
      ['wire-device-0004', 'wire-device-0005'].map(async (id) => {
        const socket = client.createSocket(false, false);
        await socket.connect(await client.authenticateDevice(id, true), true);
        return socket;
      }),
    );
    const [one, two] = sockets as [Socket, Socket];
    const add = (socket: Socket, queue = '1v1') => socket.addMatchmaker('*', 2, 2, { queue, build: 'b1' }, { rating: 1500 });
    const removed = await add(one);
    await one.removeMatchmaker(removed.ticket);
    await assert.rejects(add(one, '5v5'), (error: unknown) => (error as { message?: string }).message === 'invalid_queue');
    const matched = sockets.map((socket) => new Promise<{ ticket: string }>((resolve) => (socket.onmatchmakermatched = resolve)));
    const tickets = [(await add(one)).ticket, (await add(two)).ticket];
    assert.deepEqual((await Promise.all(matched)).map((m) => m.ticket), tickets);
    for (const socket of sockets) socket.disconnect(false);
  });
});
