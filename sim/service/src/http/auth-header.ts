import { timingSafeEqual } from 'node:crypto';
import type { Caller, Sessions } from '../auth/sessions.js';
import { ApiError, GrpcCode, Texts } from '../errors.js';
import type { HttpRequest } from './router.js';

// Sign-in and refresh present the client's server key as the user name of HTTP Basic authentication.
export function requireServerKey(request: HttpRequest, serverKey: string): void {
  const header = request.headers.authorization ?? '';
  if (!header.startsWith('Basic ')) throw new ApiError(GrpcCode.Unauthenticated, Texts.serverKeyRequired);
  const decoded = Buffer.from(header.slice('Basic '.length), 'base64').toString('utf8');
  const given = Buffer.from(decoded.split(':')[0] ?? '');
  const expected = Buffer.from(serverKey);
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    throw new ApiError(GrpcCode.Unauthenticated, Texts.serverKeyInvalid);
  }
}

export function bearerToken(header: string | undefined): string | undefined {
  return header?.startsWith('Bearer ') ? header.slice('Bearer '.length).trim() : undefined;
}

// Every other call carries a session token as a bearer token.
export function requireCaller(request: HttpRequest, sessions: Sessions): Caller {
  return sessions.authenticate(bearerToken(request.headers.authorization));
}
