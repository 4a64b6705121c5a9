import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { ApiError, GrpcCode } from '../src/errors.js';
import { call, register, sleep, startService, TestSocket, type Running } from './helpers.js';

let running: Running;
before(async () => {
  running = await startService({ nodeCount: 2 });
});
after(() => running.close());
beforeEach(() => running.service.reset());

describe('socket sign-in', () => {
  it('refuses an upgrade without a live session token', async () => {
    const session = await register(running.url, 'sam@example.com', 'sam');
    await call(running.url, 'POST', '/v2/session/logout', { token: session.token, body: { token: session.token, refresh_token: session.refresh_token } });
    for (const token of ['', 'a.b.c', session.refresh_token, session.token]) {
      await assert.rejects(TestSocket.open(running.url, token), /upgrade refused: 401/, token);
    }
  });
});

describe('socket messages', () => {
  it('answers each request with its cid', async () => {
    const session = await register(running.url, 'tia@example.com', 'tia');
    running.service.rpc.register('test.double', (_context, payload) => ({ n: (payload as { n: number }).n * 2 }));
    const socket = await TestSocket.open(running.url, session.token);
    assert.deepEqual(await socket.request({ ping: {} }), { cid: '1', pong: {} });
    assert.deepEqual(await socket.request({ status_update: { status: 'In lobby' } }), { cid: '2' });
    assert.equal(running.service.nodes[0]!.sockets.all()[0]!.status, 'In lobby');
    assert.deepEqual(await socket.request({ status_update: {} }), { cid: '3' });
    assert.equal(running.service.nodes[0]!.sockets.all()[0]!.status, null);
    assert.deepEqual(await socket.request({ rpc: { id: 'test.double', payload: '{"n":21}' } }), {
      cid: '4',
      rpc: { id: 'test.double', payload: '{"n":42}' },
    });
    const missing = await socket.request({ rpc: { id: 'no.such', payload: '{}' } });
    assert.deepEqual(missing.error, { code: 6, message: 'RPC function not found' });
    running.service.rpc.register('test.refuse', () => {
      throw new ApiError(GrpcCode.InvalidArgument, 'room_full');
    });
    const refused = await socket.request({ rpc: { id: 'test.refuse', payload: '{}' } });
    assert.deepEqual(refused.error, { code: 7, message: 'room_full' });
    const unknown = await socket.request({ something_else: {} });
    assert.equal(unknown.error.code, 1);
    socket.close();
  });

  it('keeps replies in the order of the requests', async () => {
    const session = await register(running.url, 'uma@example.com', 'uma');
    running.service.rpc.register('test.slow', async () => {
      await sleep(50);
      return { slow: true };
    });
    const socket = await TestSocket.open(running.url, session.token);
    socket.ws.send(JSON.stringify({ cid: '1', rpc: { id: 'test.slow', payload: '{}' } }));
    socket.ws.send(JSON.stringify({ cid: '2', ping: {} }));
    await socket.next((m) => m.cid === '2');
    assert.deepEqual(
      socket.messages.map((m) => m.cid),
      ['1', '2'],
    );
    socket.close();
  });
});

describe('one socket per user', () => {
  it('tells the older socket with notification -7 and closes it as a server-side session disconnect', async () => {
    const session = await register(running.url, 'val@example.com', 'val');
    const other = await register(running.url, 'wes@example.com', 'wes');
    const older = await TestSocket.open(running.url, session.token);
    const bystander = await TestSocket.open(running.url, other.token);
    const newer = await TestSocket.open(running.url, session.token);
    const notice = await older.next((m) => m.notifications);
    const [notification] = notice.notifications.notifications;
    assert.equal(notification.code, -7);
    assert.deepEqual(JSON.parse(notification.content), {});
    assert.equal(notice.cid, undefined);
    const closed = await older.closed;
    assert.equal(closed.reason, 'server-side session disconnect');
    assert.ok(older.messages.indexOf(notice) === older.messages.length - 1, 'nothing after the notice');
    assert.deepEqual(await newer.request({ ping: {} }), { cid: '1', pong: {} });
    assert.deepEqual(await bystander.request({ ping: {} }), { cid: '1', pong: {} });
    assert.equal(running.service.nodes[0]!.sockets.all().length, 2);
    assert.equal((await call(running.url, 'GET', '/v2/account', { token: session.token })).body.user.online, true);
    newer.close();
    bystander.close();
  });

  it('counts per node: a socket on another node does not replace one here', async () => {
    const session = await register(running.url, 'xia@example.com', 'xia');
    const here = await TestSocket.open(running.url, session.token);
    const there = await TestSocket.open(running.service.nodes[1]!.url, session.token);
    assert.deepEqual(await here.request({ ping: {} }), { cid: '1', pong: {} });
    assert.deepEqual(await there.request({ ping: {} }), { cid: '1', pong: {} });
    assert.equal(here.messages.some((m) => m.notifications), false);
    here.close();
    there.close();
  });
});
