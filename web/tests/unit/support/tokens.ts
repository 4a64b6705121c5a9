// Session tokens for tests: unsigned JWTs with the claims the client library reads. Plain ASCII
// claims without '>', '?' or '~' encode to base64 text without '-' or '_'.
function encode(value: object): string {
  return btoa(JSON.stringify(value)).replace(/=+$/, '')
}

export function token(user: string, expiresAt: number): string {
  return `${encode({ alg: 'HS256', typ: 'JWT' })}.${encode({ uid: user, usn: `name-${user}`, exp: Math.floor(expiresAt / 1000), tid: 'x' })}.sig`
}

/** A stored-session record as the page writes it. */
export function record(user: string, tokenExpires: number, refreshExpires: number, remember = true): string {
  return JSON.stringify({ token: token(user, tokenExpires), refresh: token(user, refreshExpires), remember })
}
