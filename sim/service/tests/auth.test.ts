import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, claimsOf, register, rpc, sleep, startService, type Running } from './helpers.js';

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

describe('registration', () => {
  it('creates an account and answers a session for it', async () => {
    const answer = await emailAuth(true, { email: 'Ann@Example.com', password: 'password1' }, 'Ann_1-x');
    assert.equal(answer.status, 200);
    assert.equal(answer.body.created, true);
    const claims = claimsOf(answer.body.token);
    assert.equal(claims.usn, 'Ann_1-x');
    assert.equal(claimsOf(answer.body.refresh_token).uid, claims.uid);
    const account = await call(running.url, 'GET', '/v2/account', { token: answer.body.token });
    assert.equal(account.body.email, 'Ann@Example.com');
    assert.equal(account.body.user.id, claims.uid);
  });

  it('refuses bad input and taken names or addresses with the module codes', async () => {
    await register(running.url, 'taken@example.com', 'Taken');
    const cases = [
      { body: { email: 'no-dot@example', password: 'password1' }, username: 'fresh', status: 400, message: 'invalid_email' },
      { body: { email: 'a b@example.com', password: 'password1' }, username: 'fresh', status: 400, message: 'invalid_email' },
      { body: { email: 'fresh@example.com', password: 'seven77' }, username: 'fresh', status: 400, message: 'invalid_password' },
      { body: { email: 'fresh@example.com', password: 'password1' }, username: 'two words', status: 400, message: 'invalid_username' },
      { body: { email: 'fresh@example.com', password: 'password1' }, username: 'x'.repeat(25), status: 400, message: 'invalid_username' },
      { body: { email: 'fresh@example.com', password: 'password1' }, username: '玩家', status: 400, message: 'invalid_username' },
      { body: { email: 'fresh@example.com', password: 'password1' }, username: 'TAKEN', status: 409, message: 'name_unavailable' },
      { body: { email: 'TAKEN@example.com', password: 'password1' }, username: 'fresh', status: 409, message: 'email_taken' },
      { body: { email: 'fresh@example.com' }, username: 'fresh', status: 400, message: 'missing_credentials' },
    ];
    for (const c of cases) {
      const answer = await emailAuth(true, c.body, c.username);
      assert.deepEqual([answer.status, answer.body.message], [c.status, c.message], JSON.stringify(c));
    }
  });

  it('accepts a password of eight spaces as it stands', async () => {
    await register(running.url, 'spaces@example.com', 'spaces', '        ');
    assert.equal((await emailAuth(false, { email: 'spaces', password: '        ' })).status, 200);
    assert.equal((await emailAuth(false, { email: 'spaces', password: '' })).body.message, 'missing_credentials');
  });
});

describe('sign-in', () => {
  it('takes the user name or the e-mail address in the e-mail field, in any letter case', async () => {
    const made = await register(running.url, 'Bob@Example.com', 'Bobby');
    for (const name of ['Bob@Example.com', 'bob@example.com', 'Bobby', 'bOBBY']) {
      const answer = await emailAuth(false, { email: name, password: 'password1' });
      assert.equal(answer.status, 200, name);
      assert.equal(answer.body.created, false);
      assert.equal(claimsOf(answer.body.token).uid, claimsOf(made.token).uid);
    }
  });

  it('answers "Invalid credentials." for a wrong password and "User account not found." for an unknown account or a guest name', async () => {
    await register(running.url, 'carol@example.com', 'carol');
    const guest = await call(running.url, 'POST', '/v2/account/authenticate/device?create=true&', { basic: true, body: { id: 'device-guest-01' } });
    const guestName = claimsOf(guest.body.token).usn as string;
    for (const [email, password, status, body] of [
      ['carol', 'password2', 401, { code: 16, message: 'Invalid credentials.', details: [] }],
      ['nobody', 'password1', 404, { code: 5, message: 'User account not found.', details: [] }],
      ['nobody@example.com', 'password1', 404, { code: 5, message: 'User account not found.', details: [] }],
      [guestName, 'password1', 404, { code: 5, message: 'User account not found.', details: [] }],
    ] as const) {
      const answer = await emailAuth(false, { email, password });
      assert.deepEqual([answer.status, answer.body], [status, body], email);
    }
  });
});

describe('guest and custom-id sign-in', () => {
  it('creates an account for a new device id and signs the same device in again', async () => {
    const first = await call(running.url, 'POST', '/v2/account/authenticate/device?create=true&', { basic: true, body: { id: 'device-0000000001' } });
    const again = await call(running.url, 'POST', '/v2/account/authenticate/device?create=true&', { basic: true, body: { id: 'device-0000000001' } });
    assert.deepEqual([first.body.created, again.body.created], [true, false]);
    assert.equal(claimsOf(again.body.token).uid, claimsOf(first.body.token).uid);
    assert.match(claimsOf(first.body.token).usn as string, /^[a-z]{10}$/);
  });

  it('refuses guests when the configuration turns them off, and short device ids', async () => {
    const short = await call(running.url, 'POST', '/v2/account/authenticate/device', { basic: true, body: { id: 'short' } });
    assert.equal(short.status, 400);
    running.service.config = { ...running.service.config, guest_enabled: false };
    const refused = await call(running.url, 'POST', '/v2/account/authenticate/device', { basic: true, body: { id: 'device-0000000002' } });
    assert.deepEqual([refused.status, refused.body.message], [403, 'guest_disabled']);
  });

  it('creates and finds accounts by custom id', async () => {
    const first = await call(running.url, 'POST', '/v2/account/authenticate/custom?create=true&', { basic: true, body: { id: 'gh:12345' } });
    const again = await call(running.url, 'POST', '/v2/account/authenticate/custom?create=true&', { basic: true, body: { id: 'gh:12345' } });
    assert.deepEqual([first.body.created, again.body.created], [true, false]);
    const account = await call(running.url, 'GET', '/v2/account', { token: again.body.token });
    assert.equal(account.body.custom_id, 'gh:12345');
  });
});

describe('session lifetime', () => {
  it('refreshes an expired session token with its refresh token', async () => {
    running.service.sessions.lifetimes.tokenSeconds = 1;
    const session = await register(running.url, 'dora@example.com', 'dora');
    await sleep(1100);
    const expired = await call(running.url, 'GET', '/v2/account', { token: session.token });
    assert.deepEqual([expired.status, expired.body.message], [401, 'Auth token invalid']);
    running.service.sessions.lifetimes.tokenSeconds = 3600;
    const refreshed = await call(running.url, 'POST', '/v2/account/session/refresh', { basic: true, body: { token: session.refresh_token, vars: {} } });
    assert.equal(refreshed.status, 200);
    assert.equal(claimsOf(refreshed.body.token).uid, claimsOf(session.token).uid);
    assert.equal((await call(running.url, 'GET', '/v2/account', { token: refreshed.body.token })).status, 200);
  });

  it('puts the current user name into a refreshed token', async () => {
    const session = await register(running.url, 'eve@example.com', 'eve');
    await call(running.url, 'PUT', '/v2/account', { token: session.token, body: { username: 'eve2' } });
    const refreshed = await call(running.url, 'POST', '/v2/account/session/refresh', { basic: true, body: { token: session.refresh_token } });
    assert.equal(claimsOf(refreshed.body.token).usn, 'eve2');
  });

  it('refuses to refresh with a session token, an expired refresh token or no server key', async () => {
    running.service.sessions.lifetimes.refreshSeconds = 1;
    const session = await register(running.url, 'fay@example.com', 'fay');
    const withSessionToken = await call(running.url, 'POST', '/v2/account/session/refresh', { basic: true, body: { token: session.token } });
    assert.equal(withSessionToken.status, 401);
    const withoutKey = await call(running.url, 'POST', '/v2/account/session/refresh', { body: { token: session.refresh_token } });
    assert.equal(withoutKey.status, 401);
    await sleep(1100);
    const expired = await call(running.url, 'POST', '/v2/account/session/refresh', { basic: true, body: { token: session.refresh_token } });
    assert.equal(expired.status, 401);
  });

  it('ends one session at logout and leaves the user\'s other sessions alone', async () => {
    const first = await register(running.url, 'gus@example.com', 'gus');
    const second = (await emailAuth(false, { email: 'gus', password: 'password1' })).body;
    const logout = await call(running.url, 'POST', '/v2/session/logout', {
      token: first.token,
      body: { token: first.token, refresh_token: first.refresh_token },
    });
    assert.equal(logout.status, 200);
    const after = await call(running.url, 'GET', '/v2/account', { token: first.token });
    assert.deepEqual([after.status, after.body], [401, { code: 16, message: 'Auth token invalid', details: [] }]);
    const refresh = await call(running.url, 'POST', '/v2/account/session/refresh', { basic: true, body: { token: first.refresh_token } });
    assert.equal(refresh.status, 401);
    assert.equal((await call(running.url, 'GET', '/v2/account', { token: second.token })).status, 200);
  });

  it('ends every session of the caller, and only of the caller, with account.logout_all', async () => {
    const first = await register(running.url, 'hal@example.com', 'hal');
    const second = (await emailAuth(false, { email: 'hal', password: 'password1' })).body;
    const other = await register(running.url, 'ida@example.com', 'ida');
    assert.equal((await rpc(running.url, first.token, 'account.logout_all', {})).status, 200);
    for (const token of [first.token, second.token]) {
      assert.equal((await call(running.url, 'GET', '/v2/account', { token })).status, 401);
    }
    const refresh = await call(running.url, 'POST', '/v2/account/session/refresh', { basic: true, body: { token: second.refresh_token } });
    assert.equal(refresh.status, 401);
    assert.equal((await call(running.url, 'GET', '/v2/account', { token: other.token })).status, 200);
  });
});
