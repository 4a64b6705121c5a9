import { createHmac, randomUUID } from 'node:crypto';
import type { Account, AccountStore } from '../accounts/store.js';
import { ApiError, GrpcCode, Texts } from '../errors.js';
import { mint, verify } from './jwt.js';

// What an authenticated request knows about its caller.
export interface Caller {
  sessionId: string;
  userId: string;
  username: string;
}

// The answer of every sign-in and of a refresh.
export interface ApiSession {
  token: string;
  refresh_token: string;
  created: boolean;
}

export interface Lifetimes {
  tokenSeconds: number;
  refreshSeconds: number;
}

interface Claims {
  tid: string;
  uid: string;
  usn: string;
  exp: number;
  iat: number;
  // Refresh tokens only: which refresh of the session minted it.
  rid?: string;
}

interface IssuedSession {
  // Expiry (seconds) of the session's newest refresh token.
  refreshExp: number;
  // The `rid` of the session's newest refresh token: an older one no longer refreshes.
  rid: string;
}

const nowSeconds = (): number => Math.floor(Date.now() / 1000);

function asClaims(value: Record<string, unknown> | null): Claims | null {
  if (!value) return null;
  const { tid, uid, usn, exp, iat, rid } = value;
  if (typeof tid !== 'string' || typeof uid !== 'string' || typeof usn !== 'string') return null;
  if (typeof exp !== 'number' || typeof iat !== 'number') return null;
  return typeof rid === 'string' ? { tid, uid, usn, exp, iat, rid } : { tid, uid, usn, exp, iat };
}

// Sessions are stateless signed tokens. A session token and its refresh token share a session id
// (`tid`); ending a session puts its id on a revocation list held in memory until the refresh
// token would have expired anyway. A refresh rotates the refresh token: the session keeps its id
// and the older refresh token stops working.
export class Sessions {
  lifetimes: Lifetimes;
  private readonly tokenKey: Buffer;
  private readonly refreshKey: Buffer;
  // session id -> expiry (seconds) of its refresh token
  private readonly revoked = new Map<string, number>();
  // user id -> session id -> its newest refresh token
  private readonly issued = new Map<string, Map<string, IssuedSession>>();

  constructor(
    sessionKey: string,
    private readonly accounts: AccountStore,
    private readonly defaults: Lifetimes,
  ) {
    this.tokenKey = createHmac('sha256', sessionKey).update('session token').digest();
    this.refreshKey = createHmac('sha256', sessionKey).update('refresh token').digest();
    this.lifetimes = { ...defaults };
  }

  issue(account: Account, created: boolean): ApiSession {
    const now = nowSeconds();
    const sessionId = randomUUID();
    let perUser = this.issued.get(account.id);
    if (!perUser) this.issued.set(account.id, (perUser = new Map()));
    for (const [id, entry] of perUser) if (entry.refreshExp < now) perUser.delete(id);
    return this.tokensFor(sessionId, account, created, now);
  }

  // New tokens for a live refresh token that is the newest of its session. The refresh token is
  // rotated. An account deleted or banned since is refused as the server refuses it.
  refresh(refreshToken: string): ApiSession {
    const claims = asClaims(verify(refreshToken, this.refreshKey));
    const entry = claims ? this.issued.get(claims.uid)?.get(claims.tid) : undefined;
    // A session issued before a restart is unknown here; its token is taken as the newest.
    const newest = entry === undefined || entry.rid === claims?.rid;
    if (!claims || !this.live(claims) || !newest) throw new ApiError(GrpcCode.Unauthenticated, Texts.refreshTokenInvalid);
    const account = this.accounts.get(claims.uid);
    if (!account) throw new ApiError(GrpcCode.NotFound, Texts.userNotFound);
    if (account.disabled) throw new ApiError(GrpcCode.PermissionDenied, Texts.userBanned);
    if (!this.issued.has(account.id)) this.issued.set(account.id, new Map());
    return this.tokensFor(claims.tid, account, false, nowSeconds());
  }

  // The caller of a bearer token; a missing, forged, expired or ended session is refused.
  authenticate(token: string | undefined): Caller {
    if (!token) throw new ApiError(GrpcCode.Unauthenticated, Texts.authTokenRequired);
    const claims = asClaims(verify(token, this.tokenKey));
    const account = claims && this.live(claims) ? this.accounts.get(claims.uid) : undefined;
    if (!claims || !account) throw new ApiError(GrpcCode.Unauthenticated, Texts.authTokenInvalid);
    return { sessionId: claims.tid, userId: account.id, username: account.username };
  }

  // Ends the sessions of the given tokens that belong to the user (session or refresh tokens).
  logout(userId: string, tokens: string[]): void {
    for (const token of tokens) {
      const claims = asClaims(verify(token, this.tokenKey)) ?? asClaims(verify(token, this.refreshKey));
      if (claims && claims.uid === userId) this.revoke(userId, claims.tid);
    }
  }

  // Ends every session of the user that this process has issued.
  logoutAll(userId: string): void {
    for (const sessionId of [...(this.issued.get(userId)?.keys() ?? [])]) this.revoke(userId, sessionId);
  }

  reset(): void {
    this.revoked.clear();
    this.issued.clear();
    this.lifetimes = { ...this.defaults };
  }

  private tokensFor(sessionId: string, account: Account, created: boolean, now: number): ApiSession {
    const refreshExp = now + this.lifetimes.refreshSeconds;
    const rid = randomUUID();
    this.issued.get(account.id)!.set(sessionId, { refreshExp, rid });
    const claims: Claims = { tid: sessionId, uid: account.id, usn: account.username, exp: refreshExp, iat: now, rid };
    return { token: this.sessionToken(sessionId, account, now), refresh_token: mint(claims, this.refreshKey), created };
  }

  private sessionToken(sessionId: string, account: Account, now: number): string {
    const claims: Claims = { tid: sessionId, uid: account.id, usn: account.username, exp: now + this.lifetimes.tokenSeconds, iat: now };
    return mint(claims, this.tokenKey);
  }

  private live(claims: Claims): boolean {
    return claims.exp > Date.now() / 1000 && !this.revoked.has(claims.tid);
  }

  private revoke(userId: string, sessionId: string): void {
    const now = nowSeconds();
    for (const [id, expiry] of this.revoked) if (expiry < now) this.revoked.delete(id);
    const perUser = this.issued.get(userId);
    this.revoked.set(sessionId, perUser?.get(sessionId)?.refreshExp ?? now + this.lifetimes.refreshSeconds);
    perUser?.delete(sessionId);
  }
}
