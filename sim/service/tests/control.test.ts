import assert from 'node:assert/strict';
import { networkInterfaces } from 'node:os';
import { after, before, beforeEach, describe, it } from 'node:test';
import { isLoopback } from '../src/control/routes.js';
import { call, claimsOf, register, sleep, startService, TestSocket, type Running } from './helpers.js';

let running: Running;
before(async () => {
  running = await startService({ nodeCount: 2 });
});
after(() => running.close());
beforeEach(() => call(running.url, 'POST', '/__test/reset'));

const control = (method: string, path: string, body?: unknown, base = running.url) => call(base, method, `/__test/${path}`, { body });

describe('access to test control', () => {
  it('does not exist unless the service was started with it', async () => {
    const plain = await startService({ testControl: false });
    try {
      await register(plain.url, 'keep@example.com', 'keep');
      const answer = await call(plain.url, 'POST', '/__test/reset');
      assert.equal(answer.status, 404);
      assert.ok(plain.service.accounts.byUsername('keep'), 'the account is still there');
    } finally {
      await plain.close();
    }
  });

  it('refuses requests from a browser page', async () => {
    await register(running.url, 'keep@example.com', 'keep');
    const answer = await call(running.url, 'POST', '/__test/reset', { headers: { Origin: 'http://evil.example' } });
    assert.equal(answer.status, 403);
    assert.equal(answer.headers.get('access-control-allow-origin'), null);
    assert.ok(running.service.accounts.byUsername('keep'));
  });

  it('refuses requests that arrive from another address', async (t) => {
    const external = Object.values(networkInterfaces())
      .flat()
      .find((i) => i && i.family === 'IPv4' && !i.internal);
    if (!external) return t.skip('this machine has no address besides loopback');
    const open = await startService({ host: '0.0.0.0' });
    try {
      const port = new URL(open.url).port;
      const answer = await call(`http://${external.address}:${port}`, 'POST', '/__test/reset');
      assert.equal(answer.status, 403);
      assert.equal((await call(`http://127.0.0.1:${port}`, 'POST', '/__test/reset')).status, 200);
    } finally {
      await open.close();
    }
  });

  it('takes only loopback addresses as local', () => {
    for (const [address, local] of [
      ['127.0.0.1', true],
      ['127.0.0.2', true],
      ['::1', true],
      ['::ffff:127.0.0.1', true],
      ['10.0.0.5', false],
      ['::ffff:192.168.1.9', false],
      ['fe80::1', false],
      ['', false],
    ] as const) {
      assert.equal(isLoopback(address), local, address);
    }
  });
});

describe('accounts made elsewhere', () => {
  it('carry any name the server accepts: 1 to 128 bytes without spaces or control characters', async () => {
    const names = ['\u05e9\u05dc\u05d5\u05dd\u200f\u0645\u0631\u062d\u0628\u0627', '\u{1F680}\u{1F525}\u00e9\u5f20', 'x'.repeat(128), '\u540d'.repeat(42)];
    for (const [n, username] of names.entries()) {
      const made = await control('POST', 'accounts', { username, email: `far${n}@example.com`, password: 'password1' });
      assert.equal(made.status, 200, username);
      const signedIn = await call(running.url, 'POST', '/v2/account/authenticate/email?create=false', { basic: true, body: { email: `far${n}@example.com`, password: 'password1' } });
      assert.equal(signedIn.status, 200);
      const account = await call(running.url, 'GET', '/v2/account', { token: (signedIn.body as { token: string }).token });
      assert.equal((account.body as { user: { username: string } }).user.username, username);
    }
    for (const username of ['', 'x'.repeat(129), '\u540d'.repeat(43), 'two words', 'tab\there', 'bell\u0007']) {
      assert.equal((await control('POST', 'accounts', { username, email: 'refused@example.com', password: 'password1' })).status, 400, JSON.stringify(username));
    }
  });
});

describe('service state', () => {
  it('resets accounts, sessions and sockets', async () => {
    const session = await register(running.url, 'yan@example.com', 'yan');
    const socket = await TestSocket.open(running.url, session.token);
    assert.equal((await control('POST', 'reset')).status, 200);
    assert.equal((await socket.closed).code, 1001);
    assert.equal((await call(running.url, 'GET', '/v2/account', { token: session.token })).status, 401);
    assert.equal(running.service.accounts.byUsername('yan'), undefined);
  });

  it('sets the configuration until the next reset', async () => {
    const config = { min_launcher: 3, guest_enabled: false, oauth: ['github'], linked: true, ranked_node: 'node-2' };
    await control('PUT', 'config', config);
    assert.deepEqual((await call(running.service.nodes[1]!.url, 'GET', '/qelm/config')).body, config);
    await control('POST', 'reset');
    assert.equal((await call(running.url, 'GET', '/qelm/config')).body.guest_enabled, true);
  });

  it('shortens token lifetimes', async () => {
    assert.deepEqual((await control('PUT', 'lifetimes', { token_seconds: 5, refresh_seconds: 9 })).body, { token_seconds: 5, refresh_seconds: 9 });
    const session = await register(running.url, 'zed@example.com', 'zed');
    const claims = claimsOf(session.token);
    assert.equal((claims.exp as number) - (claims.iat as number), 5);
    const refresh = claimsOf(session.refresh_token);
    assert.equal((refresh.exp as number) - (refresh.iat as number), 9);
    assert.equal((await control('PUT', 'lifetimes', { token_seconds: 0 })).status, 400);
  });

  it('replaces the advertised nodes and relays', async () => {
    const nodes = [{ name: 'far', url: 'http://127.0.0.9:1', label: { en: 'Far' }, state: 'draining', region: 'eu' }];
    const relays = [{ id: 'r1', gateway: 'ws://127.0.0.1:9', region: 'eu' }];
    await control('PUT', 'nodes', { nodes, relays });
    assert.deepEqual((await call(running.url, 'GET', '/qelm/nodes')).body, { nodes, relays });
    assert.deepEqual((await call(running.url, 'GET', '/nodes.json')).body, { nodes });
  });
});

describe('faults', () => {
  it('fails a route with the given status and body as many times as asked', async () => {
    await control('POST', 'faults', { path: '/qelm/config', status: 503, body: { code: 14, message: 'down' }, times: 2 });
    for (const expected of [503, 503, 200]) {
      const answer = await call(running.url, 'GET', '/qelm/config');
      assert.equal(answer.status, expected);
      if (expected === 503) assert.deepEqual(answer.body, { code: 14, message: 'down' });
    }
  });

  it('matches by method and path prefix, on the addressed node only', async () => {
    await control('POST', 'faults', { method: 'POST', path: '/qelm/auth/*', status: 429, body: 'slow down' });
    const failed = await call(running.url, 'POST', '/qelm/auth/reset_request', { body: { email: 'a@b.cd' } });
    assert.deepEqual([failed.status, failed.body], [429, 'slow down']);
    assert.equal((await call(running.url, 'GET', '/qelm/auth/reset_request')).status, 404, 'GET is not matched');
    assert.equal((await call(running.service.nodes[1]!.url, 'POST', '/qelm/auth/reset_request', { body: { email: 'a@b.cd' } })).status, 200);
    await control('DELETE', 'faults');
    assert.equal((await call(running.url, 'POST', '/qelm/auth/reset_request', { body: { email: 'a@b.cd' } })).status, 200);
  });

  it('delays a route and then handles it, telling the request held until it is answered', async () => {
    const holds = async () => (await control('GET', 'faults')).body as { held: number; released: number };
    const { released } = await holds();
    await control('POST', 'faults', { path: '/healthcheck', delay_ms: 300, times: 1 });
    const started = Date.now();
    const answering = call(running.url, 'GET', '/healthcheck');
    for (let i = 0; i < 200 && (await holds()).held === 0; i++) await sleep(10);
    assert.deepEqual(await holds(), { held: 1, released });
    const answer = await answering;
    assert.equal(answer.status, 200);
    assert.ok(Date.now() - started >= 290, 'delayed');
    assert.deepEqual(await holds(), { held: 0, released: released + 1 });
  });

  it('tells a held socket upgrade released once it is refused', async () => {
    const session = await register(running.url, 'ace@example.com', 'ace');
    const { released } = (await control('GET', 'faults')).body as { released: number };
    await control('POST', 'faults', { path: '/ws', status: 503, delay_ms: 100, times: 1 });
    await assert.rejects(TestSocket.open(running.url, session.token), /upgrade refused: 503/);
    assert.deepEqual((await control('GET', 'faults')).body, { held: 0, released: released + 1 });
  });

  it('fails the socket upgrade', async () => {
    const session = await register(running.url, 'ace@example.com', 'ace');
    await control('POST', 'faults', { path: '/ws', status: 503, times: 1 });
    await assert.rejects(TestSocket.open(running.url, session.token), /upgrade refused: 503/);
    const socket = await TestSocket.open(running.url, session.token);
    socket.close();
  });
});

describe('sockets', () => {
  it('lists and drops the sockets of one user on the addressed node', async () => {
    const one = await register(running.url, 'bea@example.com', 'bea');
    const two = await register(running.url, 'cal@example.com', 'cal');
    const first = await TestSocket.open(running.url, one.token);
    const second = await TestSocket.open(running.url, two.token);
    assert.equal((await control('GET', 'sockets')).body.sockets.length, 2);
    const dropped = await control('POST', 'sockets/drop', { user_id: claimsOf(one.token).uid, code: 4000, reason: 'test drop' });
    assert.deepEqual(dropped.body, { dropped: 1 });
    assert.deepEqual(await first.closed, { code: 4000, reason: 'test drop' });
    assert.deepEqual(await second.request({ ping: {} }), { cid: '1', pong: {} });
    assert.deepEqual((await control('POST', 'sockets/drop', { terminate: true })).body, { dropped: 1 });
    assert.equal((await second.closed).code, 1006, 'terminated without a closing handshake');
  });
});
