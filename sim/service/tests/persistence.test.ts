import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { call, register, startService } from './helpers.js';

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
