import { isValidEmail, isValidPassword, isValidUsername } from '../accounts/rules.js';
import type { Account } from '../accounts/store.js';
import { ApiError, GrpcCode, ModuleCode, Texts } from '../errors.js';
import type { Service } from '../host.js';
import type { ApiSession } from './sessions.js';
import { hashPassword, verifyPassword } from './passwords.js';

// Sign-in and registration with an e-mail address and a password. The server checks the input,
// finds the account by address and signs it in, or creates it. The module in front of it
// resolves a user name given in the e-mail field, and, unless the service answers as the bare
// server (`authAnswers` "server"), refuses bad input, taken names and taken addresses with its
// own codes before the server sees them.

export interface EmailSignIn {
  email: unknown;
  password: unknown;
  create: boolean;
  username: string | null;
}

const fail = (code: GrpcCode, message: string): never => {
  throw new ApiError(code, message);
};

// The server's own checks of the address: no white space or control characters, something@x.y,
// 10 to 255 bytes.
function checkServerEmail(email: string): void {
  if (/[\s\p{Cc}]/u.test(email)) fail(GrpcCode.InvalidArgument, Texts.emailInvalidChars);
  if (!/^.+@.+\..+$/.test(email)) fail(GrpcCode.InvalidArgument, Texts.emailInvalidFormat);
  const bytes = Buffer.byteLength(email);
  if (bytes < 10 || bytes > 255) fail(GrpcCode.InvalidArgument, Texts.emailInvalidLength);
}

function checkServerUsername(username: string): void {
  if (/[\s\p{Cc}]/u.test(username)) fail(GrpcCode.InvalidArgument, Texts.usernameInvalidChars);
  if (Buffer.byteLength(username) > 128) fail(GrpcCode.InvalidArgument, Texts.usernameInvalidLength);
}

// The module's checks of a registration, answered with its codes.
function checkModuleRegistration(service: Service, email: string, password: string, username: string | null): void {
  if (!isValidEmail(email)) fail(GrpcCode.InvalidArgument, ModuleCode.invalidEmail);
  if (!isValidPassword(password)) fail(GrpcCode.InvalidArgument, ModuleCode.invalidPassword);
  if (username !== null && username !== '') {
    if (!isValidUsername(username)) fail(GrpcCode.InvalidArgument, ModuleCode.invalidUsername);
    if (service.accounts.byUsername(username)) fail(GrpcCode.AlreadyExists, ModuleCode.nameUnavailable);
  }
  if (service.accounts.byEmail(email)) fail(GrpcCode.AlreadyExists, ModuleCode.emailTaken);
}

// The account a sign-in names: by address, or by user name (resolved by the module) when the
// field holds no "@".
function named(service: Service, email: string): Account | undefined {
  if (email.includes('@')) return service.accounts.byEmail(email);
  const account = service.accounts.byUsername(email);
  return account?.email ? account : undefined;
}

export async function authenticateEmail(service: Service, request: EmailSignIn): Promise<ApiSession> {
  const moduleAnswers = service.rules.authAnswers === 'module';
  const { email, password, create, username } = request;
  if (typeof email !== 'string' || typeof password !== 'string' || email === '' || password === '') {
    return fail(GrpcCode.InvalidArgument, moduleAnswers ? ModuleCode.missingCredentials : Texts.emailPasswordRequired);
  }
  if (!create) {
    const account = named(service, email);
    if (!account) return fail(GrpcCode.NotFound, Texts.userNotFound);
    if (password.length < 8) fail(GrpcCode.InvalidArgument, Texts.passwordTooShort);
    return signIn(service, account, password);
  }
  if (moduleAnswers) checkModuleRegistration(service, email, password, username);
  checkServerEmail(email);
  if (password.length < 8) fail(GrpcCode.InvalidArgument, Texts.passwordTooShort);
  if (username !== null && username !== '') checkServerUsername(username);
  const existing = service.accounts.byEmail(email);
  // The server signs an existing address in with its password and ignores the name asked for.
  if (existing) return signIn(service, existing, password);
  const passwordHash = await hashPassword(password);
  if (service.accounts.byEmail(email)) return signIn(service, service.accounts.byEmail(email)!, password);
  const name = username === null || username === '' ? service.accounts.freeUsername() : username;
  if (service.accounts.byUsername(name)) {
    fail(GrpcCode.AlreadyExists, moduleAnswers ? ModuleCode.nameUnavailable : Texts.usernameInUse);
  }
  return service.sessions.issue(service.accounts.create({ username: name, email, passwordHash }), true);
}

async function signIn(service: Service, account: Account, password: string): Promise<ApiSession> {
  if (account.disabled) fail(GrpcCode.PermissionDenied, Texts.userBanned);
  if (!(await verifyPassword(password, account.passwordHash))) fail(GrpcCode.Unauthenticated, Texts.invalidCredentials);
  return service.sessions.issue(account, false);
}
