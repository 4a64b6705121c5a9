import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { ResetTokens } from '../src/qelm/resets.js';
import { call, register, startService, type Running } from './helpers.js';

let running: Running;
before(async () => {
  running = await startService();
});
after(() => running.close());
beforeEach(() => running.service.reset());

const request = (email: unknown) => call(running.url, 'POST', '/qelm/auth/reset_request', { body: { email } });
const confirm = (token: unknown, password: unknown) => call(running.url, 'POST', '/qelm/auth/reset_confirm', { body: { token, password } });
const lastToken = async () => (await call(running.url, 'GET', '/__test/reset-token')).body;
const signIn = (email: string, password: string) =>
  call(running.url, 'POST', '/v2/account/authenticate/email?create=false&', { basic: true, body: { email, password } });

describe('password reset', () => {
  it('answers the same for a registered and an unknown address, minting a token only for the first', async () => {
    await register(running.url, 'Pat@Example.com', 'pat');
    const unknown = await request('nobody@example.com');
    assert.deepEqual([unknown.status, unknown.body], [200, {}]);
    assert.equal((await call(running.url, 'GET', '/__test/reset-token')).status, 404);
    const known = await request('pat@example.com');
    assert.deepEqual([known.status, known.body], [200, {}]);
    const last = await lastToken();
    assert.equal(last.email, 'Pat@Example.com');
    assert.match(last.token, /^[A-Za-z0-9_-]{43}$/);
  });

  it('refuses a malformed address', async () => {
    const answer = await request('not an address');
    assert.deepEqual([answer.status, answer.body.message], [400, 'invalid_email']);
  });

  it('sets the new password once per token', async () => {
    await register(running.url, 'quin@example.com', 'quin');
    await request('quin@example.com');
    const { token } = await lastToken();
    const short = await confirm(token, 'short');
    assert.deepEqual([short.status, short.body.message], [400, 'invalid_password']);
    const done = await confirm(token, 'brand-new-pass');
    assert.deepEqual([done.status, done.body], [200, {}]);
    assert.equal((await signIn('quin', 'password1')).status, 401);
    assert.equal((await signIn('quin', 'brand-new-pass')).status, 200);
    const again = await confirm(token, 'another-pass');
    assert.deepEqual([again.status, again.body.message], [400, 'invalid_token']);
  });

  it('refuses unknown and missing tokens', async () => {
    for (const token of ['made-up-token', '', undefined, 42]) {
      const answer = await confirm(token, 'password1');
      assert.deepEqual([answer.status, answer.body.message], [400, 'invalid_token'], String(token));
    }
  });
});

describe('reset tokens', () => {
  it('are valid for 30 minutes', () => {
    let now = 1_000_000;
    const tokens = new ResetTokens(() => now);
    const token = tokens.issue('user-1', 'a@b.c');
    now += 30 * 60 * 1000 - 1;
    assert.equal(tokens.peek(token), 'user-1');
    now += 1;
    assert.equal(tokens.peek(token), null);
  });
});
