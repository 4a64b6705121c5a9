import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, claimsOf, register, rpc, startService, type Running } from './helpers.js';

let running: Running;
before(async () => {
  running = await startService({ nodeCount: 2 });
});
after(() => running.close());

describe('cross-origin access', () => {
  it('answers a preflight on any route for the launcher page and any other origin', async () => {
    for (const [origin, path] of [
      ['app://localhost', '/v2/account'],
      ['app://localhost', '/v2/rpc/account.logout_all'],
      ['http://localhost:5173', '/qelm/config'],
      ['app://localhost', '/no/such/route'],
    ]) {
      const response = await fetch(running.url + path!, {
        method: 'OPTIONS',
        headers: { Origin: origin!, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type' },
      });
      assert.ok(response.status >= 200 && response.status < 300, `${path} preflight status ${response.status}`);
      assert.equal(response.headers.get('access-control-allow-origin'), '*');
      assert.equal(response.headers.get('access-control-allow-methods'), 'GET, HEAD, POST, PUT, DELETE');
      assert.equal(response.headers.get('access-control-allow-headers'), 'Authorization, Content-Type, User-Agent');
    }
  });

  it('allows the origin on answers and on errors', async () => {
    const headers = { Origin: 'app://localhost' };
    for (const [method, path, status] of [
      ['GET', '/healthcheck', 200],
      ['GET', '/v2/account', 401],
      ['GET', '/nowhere', 404],
    ] as const) {
      const answer = await call(running.url, method, path, { headers });
      assert.equal(answer.status, status, path);
      assert.equal(answer.headers.get('access-control-allow-origin'), '*', path);
    }
  });
});

describe('node routes', () => {
  it('answers the health check, readiness and configuration', async () => {
    assert.deepEqual((await call(running.url, 'GET', '/healthcheck')).body, {});
    const second = running.service.nodes[1]!;
    assert.deepEqual((await call(second.url, 'GET', '/qelm/ready')).body, { ready: true, node: 'node-2' });
    const config = await call(running.url, 'GET', '/qelm/config');
    assert.equal(config.status, 200);
    assert.equal(config.body.guest_enabled, true);
    assert.equal(config.body.min_launcher, 0);
    assert.deepEqual(config.body.allowed_builds, []);
  });

  it('lists every node by its loopback address, in the node list document and at /qelm/nodes', async () => {
    const [first, second] = running.service.nodes;
    const expected = [
      { name: 'node-1', url: first!.url },
      { name: 'node-2', url: second!.url },
    ];
    assert.match(first!.url, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.match(second!.url, /^http:\/\/127\.0\.0\.2:\d+$/);
    const document = await call(second!.url, 'GET', '/nodes.json');
    const info = await call(first!.url, 'GET', '/qelm/nodes');
    for (const list of [document.body.nodes, info.body.nodes]) {
      assert.deepEqual(
        list.map((n: { name: string; url: string }) => ({ name: n.name, url: n.url })),
        expected,
      );
      for (const node of list) assert.match(node.url, /^https?:\/\/[^/]+$/);
    }
    assert.deepEqual(info.body.relays, []);
  });

  it('shares accounts and sessions between nodes', async () => {
    const session = await register(running.url, 'shared@example.com', 'shared');
    const account = await call(running.service.nodes[1]!.url, 'GET', '/v2/account', { token: session.token });
    assert.equal(account.status, 200);
    assert.equal(account.body.user.username, 'shared');
  });
});

describe('error shapes', () => {
  it('answers unknown routes and procedures with the not-found error', async () => {
    const session = await register(running.url, 'errors@example.com', 'errors');
    const route = await call(running.url, 'GET', '/v2/nothing');
    assert.deepEqual([route.status, route.body], [404, { code: 5, message: 'Not Found', details: [] }]);
    const procedure = await rpc(running.url, session.token, 'no.such.procedure', {});
    assert.deepEqual([procedure.status, procedure.body], [404, { error: 'RPC function not found', message: 'RPC function not found', code: 5 }]);
  });

  it('refuses calls without a valid bearer token or server key', async () => {
    const cases: Array<{ path: string; headers: Record<string, string>; status: number; message: string }> = [
      { path: '/v2/account', headers: {}, status: 401, message: 'Auth token required' },
      { path: '/v2/account', headers: { Authorization: 'Bearer abc.def.ghi' }, status: 401, message: 'Auth token invalid' },
      { path: '/v2/account/authenticate/device', headers: {}, status: 401, message: 'Server key required' },
      {
        path: '/v2/account/authenticate/device',
        headers: { Authorization: `Basic ${Buffer.from('wrong:').toString('base64')}` },
        status: 401,
        message: 'Server key invalid',
      },
    ];
    for (const c of cases) {
      const method = c.path === '/v2/account' ? 'GET' : 'POST';
      const answer = await call(running.url, method, c.path, { headers: c.headers, body: method === 'POST' ? { id: 'device-0000001' } : undefined });
      assert.deepEqual([answer.status, answer.body], [c.status, { code: 16, message: c.message, details: [] }], c.message);
    }
  });

  it('refuses a body that is not JSON', async () => {
    const answer = await call(running.url, 'POST', '/v2/account/authenticate/device', { basic: true, rawBody: '{nope' });
    assert.deepEqual([answer.status, answer.body.code, answer.body.message], [400, 3, 'invalid_request']);
  });
});

describe('remote procedures over HTTP', () => {
  it('takes the doubly encoded payload and answers the payload as JSON text', async () => {
    const session = await register(running.url, 'rpc@example.com', 'rpcuser');
    running.service.rpc.register('test.echo', ({ caller }, payload) => ({ payload, user: caller.userId }));
    const answer = await rpc(running.url, session.token, 'test.echo', { a: [1, 'x'] });
    assert.equal(answer.status, 200);
    assert.equal(answer.body.id, 'test.echo');
    assert.equal(typeof answer.body.payload, 'string');
    assert.deepEqual(JSON.parse(answer.body.payload), { payload: { a: [1, 'x'] }, user: claimsOf(session.token).uid });
  });

  it('refuses a body that is not a JSON string, or a payload that is not JSON', async () => {
    const session = await register(running.url, 'rpc2@example.com', 'rpcuser2');
    for (const rawBody of ['{"a":1}', JSON.stringify('{not json')]) {
      const answer = await call(running.url, 'POST', '/v2/rpc/account.logout_all', { token: session.token, rawBody });
      assert.deepEqual([answer.status, answer.body.message], [400, 'invalid_request'], rawBody);
    }
  });
});
