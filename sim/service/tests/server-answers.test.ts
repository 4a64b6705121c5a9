import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, claimsOf, register, rpc, startService, TestSocket, type Running } from './helpers.js';

// What the service answers where the server itself answers (not the module): its statuses, bodies
// and texts, rotated refresh tokens, and the rules tests may switch.

let running: Running;
before(async () => {
  running = await startService();
});
after(() => running.close());
beforeEach(() => running.service.reset());

const emailAuth = (create: boolean, body: object, username?: string) =>
  call(
    running.url,
    'POST',
    `/v2/account/authenticate/email?create=${create}&${username === undefined ? '' : `username=${encodeURIComponent(username)}&`}`,
    { basic: true, body },
  );
const control = (method: string, route: string, body?: unknown) => call(running.url, method, `/__test/${route}`, { body });
const refresh = (token: string) => call(running.url, 'POST', '/v2/account/session/refresh', { basic: true, body: { token, vars: {} } });
const error = (code: number, message: string) => ({ code, message, details: [] });

describe('sign-in answers of the server itself', () => {
  it('answers the server\'s statuses and texts when the module\'s answers are off', async () => {
    await control('PUT', 'rules', { auth_answers: 'server' });
    const made = await register(running.url, 'taken@example.com', 'Taken');
    const cases = [
      { create: true, body: { email: 'fresh@example.com' }, username: 'fresh', status: 400, body_: error(3, 'Email address and password is required.') },
      { create: true, body: { email: 'a b@example.com', password: 'password1' }, username: 'fresh', status: 400, body_: error(3, 'Invalid email address, no spaces or control characters allowed.') },
      { create: true, body: { email: 'no-dot@example', password: 'password1' }, username: 'fresh', status: 400, body_: error(3, 'Invalid email address format.') },
      { create: true, body: { email: 'a@b.co', password: 'password1' }, username: 'fresh', status: 400, body_: error(3, 'Invalid email address, must be 10-255 bytes.') },
      { create: true, body: { email: 'fresh@example.com', password: 'seven77' }, username: 'fresh', status: 400, body_: error(3, 'Password must be at least 8 characters long.') },
      { create: true, body: { email: 'fresh@example.com', password: 'password1' }, username: 'two words', status: 400, body_: error(3, 'Username invalid, no spaces or control characters allowed.') },
      { create: true, body: { email: 'fresh@example.com', password: 'password1' }, username: 'TAKEN', status: 409, body_: error(6, 'Username is already in use.') },
      { create: true, body: { email: 'TAKEN@example.com', password: 'wrong pass' }, username: 'fresh', status: 401, body_: error(16, 'Invalid credentials.') },
      { create: false, body: { email: 'nobody@example.com', password: 'password1' }, status: 404, body_: error(5, 'User account not found.') },
    ];
    for (const c of cases) {
      const answer = await emailAuth(c.create, c.body, c.username);
      assert.deepEqual([answer.status, answer.body], [c.status, c.body_], JSON.stringify(c));
    }
    // An address that has an account, with its password: that older account, the new name ignored.
    const again = await emailAuth(true, { email: 'taken@example.com', password: 'password1' }, 'Newcomer');
    assert.equal(again.status, 200);
    assert.equal(again.body.created, false);
    assert.deepEqual([claimsOf(again.body.token).uid, claimsOf(again.body.token).usn], [claimsOf(made.token).uid, 'Taken']);
    // The module still resolves a user name given in the e-mail field.
    assert.equal((await emailAuth(false, { email: 'taken', password: 'password1' })).status, 200);
  });

  it('refuses a banned account with 403 in both kinds of answers', async () => {
    const made = await register(running.url, 'banned@example.com', 'banned');
    assert.equal((await control('POST', 'accounts/ban', { user_id: claimsOf(made.token).uid })).status, 200);
    for (const rules of ['module', 'server']) {
      await control('PUT', 'rules', { auth_answers: rules });
      const answer = await emailAuth(false, { email: 'banned', password: 'password1' });
      assert.deepEqual([answer.status, answer.body], [403, error(7, 'User account banned.')], rules);
    }
  });
});

describe('refresh', () => {
  it('rotates the refresh token: the new one refreshes, the older one no longer does', async () => {
    const made = await register(running.url, 'rota@example.com', 'rota');
    const first = await refresh(made.refresh_token);
    assert.equal(first.status, 200);
    assert.notEqual(first.body.refresh_token, made.refresh_token);
    assert.equal(claimsOf(first.body.refresh_token).uid, claimsOf(made.token).uid);
    assert.deepEqual([(await refresh(made.refresh_token)).status, (await refresh(made.refresh_token)).body], [401, error(16, 'Refresh token invalid or expired.')]);
    assert.equal((await refresh(first.body.refresh_token)).status, 200);
  });

  it('answers a deleted account with 404 and a banned one with 403', async () => {
    for (const [action, status, body] of [
      ['delete', 404, error(5, 'User account not found.')],
      ['ban', 403, error(7, 'User account banned.')],
    ] as const) {
      const made = await register(running.url, `${action}@example.com`, action);
      await control('POST', `accounts/${action}`, { user_id: claimsOf(made.token).uid });
      const answer = await refresh(made.refresh_token);
      assert.deepEqual([answer.status, answer.body], [status, body], action);
    }
  });
});

describe('remote procedure errors over HTTP', () => {
  it('answer {error, message, code} with the status of the code', async () => {
    const made = await register(running.url, 'rpc@example.com', 'rpcuser');
    const cases = [
      { token: made.token, id: 'account.change_password', payload: { current: 'wrong one', password: 'password2' }, status: 400, body: { error: 'invalid_credentials', message: 'invalid_credentials', code: 3 } },
      { token: made.token, id: 'no.such', payload: {}, status: 404, body: { error: 'RPC function not found', message: 'RPC function not found', code: 5 } },
      { token: 'abc.def.ghi', id: 'account.logout_all', payload: {}, status: 401, body: { error: 'Auth token invalid', message: 'Auth token invalid', code: 16 } },
    ];
    for (const c of cases) {
      const answer = await rpc(running.url, c.token, c.id, c.payload);
      assert.deepEqual([answer.status, answer.body], [c.status, c.body], c.id);
    }
  });
});

describe('rules as settings', () => {
  it('keeps every socket of a user when the single-socket rule is off', async () => {
    await control('PUT', 'rules', { single_socket: false });
    const made = await register(running.url, 'multi@example.com', 'multi');
    const older = await TestSocket.open(running.url, made.token);
    const newer = await TestSocket.open(running.url, made.token);
    assert.deepEqual(await older.request({ ping: {} }), { cid: '1', pong: {} });
    assert.equal(older.messages.some((m) => m.notifications), false);
    assert.equal(running.service.nodes[0]!.sockets.all().length, 2);
    older.close();
    newer.close();
  });

  it('puts the started rules back on reset, and refuses unknown values', async () => {
    await control('PUT', 'rules', { auth_answers: 'server', single_socket: false });
    running.service.reset();
    assert.deepEqual(running.service.rules, { authAnswers: 'module', singleSocket: true });
    assert.equal((await control('PUT', 'rules', { auth_answers: 'lenient' })).status, 400);
  });
});
