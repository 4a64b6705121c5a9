import { createHmac, timingSafeEqual } from 'node:crypto';

// HS256 tokens. The page's client library reads a token's claims by stripping every character
// outside [A-Za-z0-9+/] from the middle part and decoding the rest as plain base64, so the
// base64url text of a payload must hold neither '-' nor '_'.
//
// For bytes below 0x80 only the third byte of each group of three can produce those two
// characters, and only when it is '>', '?', '~' or DEL. The payload's JSON text is therefore
// written with those characters and every non-ASCII character as \u escapes: the same JSON
// value, and an encoding that is clean by construction.

const header = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));

export function mint(claims: object, key: string | Buffer): string {
  const payload = base64url(cleanJson(claims));
  if (/[-_]/.test(payload)) throw new Error('token payload encoding is not clean');
  const signingInput = `${header}.${payload}`;
  return `${signingInput}.${sign(signingInput, key)}`;
}

// The claims of a token whose signature is right, else null. Expiry is the caller's concern.
export function verify(token: string, key: string | Buffer): Record<string, unknown> | null {
  const parts = token.split('.');
  if (parts.length !== 3 || parts[0] !== header) return null;
  const expected = Buffer.from(sign(`${parts[0]}.${parts[1]}`, key));
  const given = Buffer.from(parts[2]!);
  if (expected.length !== given.length || !timingSafeEqual(expected, given)) return null;
  try {
    const claims: unknown = JSON.parse(Buffer.from(parts[1]!, 'base64url').toString('utf8'));
    return typeof claims === 'object' && claims !== null && !Array.isArray(claims)
      ? (claims as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

export function cleanJson(value: object): string {
  return JSON.stringify(value).replace(
    /[>?~\u007f-\uffff]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
}

function sign(input: string, key: string | Buffer): string {
  return createHmac('sha256', key).update(input).digest('base64url');
}

function base64url(text: string): string {
  return Buffer.from(text, 'utf8').toString('base64url');
}
