import { isValidUsername } from '../accounts/rules.js';
import type { Account } from '../accounts/store.js';
import { ApiError, GrpcCode, ModuleCode, Texts } from '../errors.js';
import type { Service } from '../host.js';
import { requireCaller, requireServerKey } from '../http/auth-header.js';
import { ok, readFields as fields, type HttpRequest, type Router } from '../http/router.js';
import { authenticateEmail } from './email.js';

const fail = (code: GrpcCode, message: string): never => {
  throw new ApiError(code, message);
};

// `create` is true unless the query says "false", as on the stock server.
const wantsCreate = (request: HttpRequest): boolean => request.query.get('create') !== 'false';

// The user name for a new account: the one asked for, checked, or a free random one.
function newUsername(service: Service, asked: string | null): string {
  if (asked === null || asked === '') return service.accounts.freeUsername();
  if (!isValidUsername(asked)) fail(GrpcCode.InvalidArgument, ModuleCode.invalidUsername);
  if (service.accounts.byUsername(asked)) fail(GrpcCode.AlreadyExists, ModuleCode.nameUnavailable);
  return asked;
}

export function registerAuthRoutes(router: Router, service: Service): void {
  const { accounts, sessions } = service;

  // Sign-in with e-mail and password; without `create` the e-mail field may hold the user name.
  router.add('POST', '/v2/account/authenticate/email', async (request) => {
    requireServerKey(request, service.settings.serverKey);
    const { email, password } = await fields(request);
    return ok(await authenticateEmail(service, { email, password, create: wantsCreate(request), username: request.query.get('username') }));
  });

  // Guest play: a device id kept by the page.
  router.add('POST', '/v2/account/authenticate/device', async (request) => {
    requireServerKey(request, service.settings.serverKey);
    const { id } = await fields(request);
    if (service.config.guest_enabled === false) fail(GrpcCode.PermissionDenied, ModuleCode.guestDisabled);
    if (typeof id !== 'string' || id.length < 10 || id.length > 128) fail(GrpcCode.InvalidArgument, Texts.deviceIdInvalid);
    return ok(signInOrCreate(request, service, accounts.byDeviceId(id as string), { deviceId: id as string }));
  });

  // An outside identity, presented as a custom id.
  router.add('POST', '/v2/account/authenticate/custom', async (request) => {
    requireServerKey(request, service.settings.serverKey);
    const { id } = await fields(request);
    if (typeof id !== 'string' || id.length < 6 || id.length > 128) fail(GrpcCode.InvalidArgument, Texts.customIdInvalid);
    return ok(signInOrCreate(request, service, accounts.byCustomId(id as string), { customId: id as string }));
  });

  router.add('POST', '/v2/account/session/refresh', async (request) => {
    requireServerKey(request, service.settings.serverKey);
    const { token } = await fields(request);
    if (typeof token !== 'string' || token === '') return fail(GrpcCode.InvalidArgument, Texts.refreshTokenInvalid);
    return ok(sessions.refresh(token));
  });

  router.add('POST', '/v2/session/logout', async (request) => {
    const caller = requireCaller(request, sessions);
    const { token, refresh_token: refreshToken } = await fields(request);
    const tokens = [token, refreshToken].filter((t): t is string => typeof t === 'string' && t !== '');
    sessions.logout(caller.userId, tokens);
    return ok();
  });
}

function signInOrCreate(
  request: HttpRequest,
  service: Service,
  existing: Account | undefined,
  identity: { deviceId?: string; customId?: string },
) {
  if (existing?.disabled) return fail(GrpcCode.PermissionDenied, Texts.userBanned);
  if (existing) return service.sessions.issue(existing, false);
  if (!wantsCreate(request)) return fail(GrpcCode.NotFound, Texts.userNotFound);
  const username = newUsername(service, request.query.get('username'));
  return service.sessions.issue(service.accounts.create({ username, ...identity }), true);
}
