import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { describe, it } from 'node:test';
import { Session } from '@heroiclabs/nakama-js';
import { mint, verify } from '../src/auth/jwt.js';

const key = 'test-key';

// Text from a mix of the characters that trouble the client's decoder and ordinary ones.
function awkwardText(length: number): string {
  const pool = ['>', '?', '~', '\u007f', 'é', '中', '😀', 'a', 'Z', '0', '_', '-', '"', '\\', ' '];
  return Array.from(randomBytes(length), (b) => pool[b % pool.length]).join('');
}

describe('token minting', () => {
  it('never puts "-" or "_" into the payload encoding, whatever the claims hold', () => {
    for (let i = 0; i < 500; i++) {
      const claims = { tid: awkwardText(12), uid: awkwardText(i % 40), usn: awkwardText(24), exp: 2_000_000_000 + i, iat: i };
      const payload = mint(claims, key).split('.')[1]!;
      assert.doesNotMatch(payload, /[-_]/, `payload of ${JSON.stringify(claims)}`);
      assert.deepEqual(verify(mint(claims, key), key), claims);
    }
  });

  it('is read back exactly by the client library', () => {
    const claims = { tid: 's1', uid: 'user-1?', usn: 'Ann>~中', exp: 2_000_000_123, iat: 1 };
    const refresh = { ...claims, exp: 2_000_999_999 };
    const session = new Session(mint(claims, key), mint(refresh, key), false);
    assert.equal(session.user_id, claims.uid);
    assert.equal(session.username, claims.usn);
    assert.equal(session.expires_at, claims.exp);
    assert.equal(session.refresh_expires_at, refresh.exp);
  });

  it('refuses a token with another key, a changed payload or a broken form', () => {
    const token = mint({ uid: 'a', exp: 1 }, key);
    const [head, , signature] = token.split('.');
    const forged = `${head}.${Buffer.from(JSON.stringify({ uid: 'b', exp: 1 })).toString('base64url')}.${signature}`;
    for (const [name, candidate, usedKey] of [
      ['other key', token, 'other-key'],
      ['changed payload', forged, key],
      ['two parts', token.split('.').slice(0, 2).join('.'), key],
      ['empty', '', key],
    ] as const) {
      assert.equal(verify(candidate, usedKey), null, name);
    }
  });
});
