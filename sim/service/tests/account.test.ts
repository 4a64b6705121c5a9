import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, register, rpc, startService, TestSocket, type Running } from './helpers.js';

let running: Running;
before(async () => {
  running = await startService({ nodeCount: 2 });
});
after(() => running.close());
beforeEach(() => running.service.reset());

const account = async (token: string) => (await call(running.url, 'GET', '/v2/account', { token })).body;
const guest = async (id = 'device-guest-0001') =>
  (await call(running.url, 'POST', '/v2/account/authenticate/device?create=true&', { basic: true, body: { id } })).body.token as string;
const signIn = (email: string, password: string) =>
  call(running.url, 'POST', '/v2/account/authenticate/email?create=false&', { basic: true, body: { email, password } });

describe('account record', () => {
  it('describes a guest by its device and no e-mail or custom id', async () => {
    const body = await account(await guest());
    assert.deepEqual(body.devices, [{ id: 'device-guest-0001' }]);
    assert.equal(body.email, undefined);
    assert.equal(body.custom_id, undefined);
    assert.equal(body.wallet, '{}');
    assert.equal(body.user.metadata, '{}');
  });

  it('renames, refusing bad and taken names (case-insensitively) but not the caller\'s own', async () => {
    await register(running.url, 'owner@example.com', 'Owner');
    const session = await register(running.url, 'jo@example.com', 'jo');
    const cases = [
      { username: 'jo jo', status: 400, message: 'invalid_username' },
      { username: 'jo ', status: 400, message: 'invalid_username' },
      { username: 'OWNER', status: 409, message: 'name_unavailable' },
      { username: 'JO', status: 200 },
      { username: 'Jo_2', status: 200 },
    ];
    for (const c of cases) {
      const answer = await call(running.url, 'PUT', '/v2/account', { token: session.token, body: { username: c.username } });
      assert.equal(answer.status, c.status, c.username);
      if (c.message) assert.equal(answer.body.message, c.message);
    }
    assert.equal((await account(session.token)).user.username, 'Jo_2');
  });
});

describe('linking and unlinking', () => {
  it('links an e-mail and password to a guest, who can then sign in with them', async () => {
    const token = await guest();
    const linked = await call(running.url, 'POST', '/v2/account/link/email', { token, body: { email: 'kim@example.com', password: 'password1' } });
    assert.equal(linked.status, 200);
    assert.equal((await account(token)).email, 'kim@example.com');
    assert.equal((await signIn('kim@example.com', 'password1')).status, 200);
  });

  it('refuses to link a bad address, a short password or an address of another account', async () => {
    await register(running.url, 'lee@example.com', 'lee');
    const token = await guest();
    for (const [body, status, message] of [
      [{ email: 'nope', password: 'password1' }, 400, 'invalid_email'],
      [{ email: 'new@example.com', password: 'short' }, 400, 'invalid_password'],
      [{ email: 'LEE@example.com', password: 'password1' }, 409, 'email_taken'],
    ] as const) {
      const answer = await call(running.url, 'POST', '/v2/account/link/email', { token, body });
      assert.deepEqual([answer.status, answer.body.message], [status, message], JSON.stringify(body));
    }
  });

  it('links and unlinks a custom id, but never the last way to sign in', async () => {
    const token = await guest();
    assert.equal((await call(running.url, 'POST', '/v2/account/link/custom', { token, body: { id: 'gh:777' } })).status, 200);
    assert.equal((await account(token)).custom_id, 'gh:777');
    const wrongId = await call(running.url, 'POST', '/v2/account/unlink/custom', { token, body: { id: 'gh:778' } });
    assert.equal(wrongId.status, 403);
    assert.equal((await call(running.url, 'POST', '/v2/account/unlink/custom', { token, body: { id: 'gh:777' } })).status, 200);
    assert.equal((await account(token)).custom_id, undefined);
    const last = await call(running.url, 'POST', '/v2/account/unlink/device', { token, body: { id: 'device-guest-0001' } });
    assert.deepEqual([last.status, last.body.code], [403, 7]);
    assert.deepEqual((await account(token)).devices, [{ id: 'device-guest-0001' }]);
  });

  it('refuses a custom id or device id that belongs to another account', async () => {
    await call(running.url, 'POST', '/v2/account/authenticate/custom?create=true&', { basic: true, body: { id: 'gh:999' } });
    await guest('device-other-0001');
    const token = await guest('device-mine-00001');
    assert.equal((await call(running.url, 'POST', '/v2/account/link/custom', { token, body: { id: 'gh:999' } })).status, 409);
    assert.equal((await call(running.url, 'POST', '/v2/account/link/device', { token, body: { id: 'device-other-0001' } })).status, 409);
  });
});

describe('password change', () => {
  it('changes the password when the current one is right', async () => {
    const session = await register(running.url, 'max@example.com', 'max');
    const wrong = await rpc(running.url, session.token, 'account.change_password', { current: 'password9', password: 'newpassword' });
    assert.deepEqual([wrong.status, wrong.body.message], [400, 'invalid_credentials']);
    const short = await rpc(running.url, session.token, 'account.change_password', { current: 'password1', password: 'short' });
    assert.equal(short.body.message, 'invalid_password');
    const changed = await rpc(running.url, session.token, 'account.change_password', { current: 'password1', password: 'newpassword' });
    assert.equal(changed.status, 200);
    assert.equal((await signIn('max', 'password1')).status, 401);
    assert.equal((await signIn('max', 'newpassword')).status, 200);
  });

  it('refuses accounts without an e-mail sign-in and malformed payloads', async () => {
    const token = await guest();
    const noEmail = await rpc(running.url, token, 'account.change_password', { current: 'x', password: 'password1' });
    assert.deepEqual([noEmail.status, noEmail.body.message], [400, 'invalid_request']);
    const session = await register(running.url, 'ned@example.com', 'ned');
    for (const payload of [null, [], { current: 1, password: 'password2' }]) {
      const answer = await rpc(running.url, session.token, 'account.change_password', payload);
      assert.deepEqual([answer.status, answer.body.message], [400, 'invalid_request'], JSON.stringify(payload));
    }
  });
});

describe('signing out everywhere', () => {
  const refresh = (token: string) => call(running.url, 'POST', '/v2/account/session/refresh', { basic: true, body: { token } });

  for (const via of ['http', 'socket'] as const) {
    it(`over ${via}: ends every session, closes the user's sockets on every node and refuses the old refresh tokens`, { timeout: 10000 }, async () => {
      const first = await register(running.url, 'hal@example.com', 'hal');
      const second = (await signIn('hal', 'password1')).body;
      const other = await register(running.url, 'ida@example.com', 'ida');
      const here = await TestSocket.open(running.url, first.token);
      const there = await TestSocket.open(running.service.nodes[1]!.url, second.token);
      const bystander = await TestSocket.open(running.url, other.token);

      if (via === 'http') {
        assert.equal((await rpc(running.url, first.token, 'account.logout_all', {})).status, 200);
      } else {
        const reply = await here.request({ rpc: { id: 'account.logout_all', payload: '{}' } });
        assert.equal(reply.rpc.id, 'account.logout_all');
      }
      for (const socket of [here, there]) {
        assert.deepEqual(await socket.closed, { code: 1000, reason: 'server-side session disconnect' });
      }
      for (const session of [first, second]) {
        assert.equal((await refresh(session.refresh_token)).status, 401);
        assert.equal((await call(running.url, 'GET', '/v2/account', { token: session.token })).status, 401);
        await assert.rejects(TestSocket.open(running.url, session.token), /upgrade refused: 401/);
      }
      assert.deepEqual(await bystander.request({ ping: {} }), { cid: '1', pong: {} });
      assert.equal((await refresh(other.refresh_token)).status, 200);
      bystander.close();
    });
  }
});
