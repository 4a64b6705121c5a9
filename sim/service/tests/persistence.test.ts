import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { call, register, rpc, startService } from './helpers.js';
import { Member, seedMap } from './roomHelpers.js';

const folder = mkdtempSync(join(tmpdir(), 'qelm-service-'));
after(() => rmSync(folder, { recursive: true, force: true }));

describe('accounts file', () => {
  it('keeps accounts across a restart, with hashed passwords and no side file left behind', async () => {
    const file = join(folder, 'accounts.json');
    const first = await startService({ accountsFile: file, port: 0 });
    await register(first.url, 'dee@example.com', 'dee', 'secret-password');
    await first.close();

    const stored = readFileSync(file, 'utf8');
    assert.doesNotMatch(stored, /secret-password/);
    assert.match(stored, /"passwordHash": "scrypt\$/);
    assert.deepEqual(readdirSync(folder), ['accounts.json']);

    const second = await startService({ accountsFile: file, port: 0 });
    try {
      const signIn = await call(second.url, 'POST', '/v2/account/authenticate/email?create=false&', {
        basic: true,
        body: { email: 'dee', password: 'secret-password' },
      });
      assert.equal(signIn.status, 200);
      const wrong = await call(second.url, 'POST', '/v2/account/authenticate/email?create=false&', {
        basic: true,
        body: { email: 'dee', password: 'other-password' },
      });
      assert.equal(wrong.status, 401);
    } finally {
      await second.close();
    }
  });
});

describe('state folder and games', () => {
  it('keeps games with their relay records across a restart, but no room', async () => {
    const files = { accountsFile: join(folder, 'kept-accounts.json'), stateDir: join(folder, 'state'), sessionKey: 'kept-key' };
    const first = await startService({ ...files, port: 0 });
    const alice = await register(first.url, 'ada@example.com', 'ada');
    const game = (await call(first.url, 'POST', '/__test/games', { body: { players: ['ada'], relay: 'offline' } })).body;
    const { offline } = JSON.parse((await rpc(first.url, alice.token, 'game.spawn', { game_id: game.game_id, offline: true })).body.payload);
    Member.map = await seedMap(first.url);
    const host = await Member.signUp(first.url, 'host');
    await host.createRoom(first.url);
    assert.deepEqual((await call(first.url, 'POST', '/__test/state/save')).body, { saved: ['games', 'social', 'stats', 'replays', 'maps'] });
    host.socket.ws.close();
    await first.close();

    const second = await startService({ ...files, port: 0 });
    try {
      assert.deepEqual((await call(second.url, 'GET', '/__test/rooms')).body, { rooms: [] });
      // The session and the relay token from before the restart still count.
      const again = JSON.parse((await rpc(second.url, alice.token, 'game.spawn', { game_id: game.game_id, offline: true })).body.payload);
      assert.deepEqual(again.offline, offline);
      const finish = { request_id: 'r1', operation: 'finish', payload: { match_id: offline.match_id, result: 'won' } };
      const answer = await call(second.url, 'POST', '/relay/v1/commands', { token: offline.token, body: finish });
      assert.equal(answer.status, 200);
      const seen = (await call(second.url, 'GET', `/__test/games/${game.game_id}`)).body;
      assert.deepEqual(seen.finish_reports.map((r: { payload: unknown }) => r.payload), [finish.payload]);
    } finally {
      await second.close();
    }
  });

  it('has nothing to save without a state folder', async () => {
    const running = await startService({ port: 0 });
    try {
      assert.equal((await call(running.url, 'POST', '/__test/state/save')).status, 404);
    } finally {
      await running.close();
    }
  });
});
