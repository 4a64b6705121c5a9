import { hashPassword } from '../auth/passwords.js';
import { ApiError, GrpcCode, ModuleCode, Texts } from '../errors.js';
import type { Service } from '../host.js';
import { requireCaller } from '../http/auth-header.js';
import { ok, readFields as fields, type HttpRequest, type Router } from '../http/router.js';
import { isValidEmail, isValidPassword, isValidUsername } from './rules.js';
import type { Account } from './store.js';

const fail = (code: GrpcCode, message: string): never => {
  throw new ApiError(code, message);
};

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

// The account record in the form the client library reads.
export function accountView(account: Account, online: boolean): Record<string, unknown> {
  const view: Record<string, unknown> = {
    user: {
      id: account.id,
      username: account.username,
      display_name: account.displayName,
      avatar_url: account.avatarUrl,
      lang_tag: account.langTag,
      location: account.location,
      timezone: account.timezone,
      metadata: '{}',
      edge_count: 0,
      create_time: account.createTime,
      update_time: account.updateTime,
      online,
    },
    wallet: '{}',
    devices: account.devices.map((id) => ({ id })),
  };
  if (account.email !== undefined) view.email = account.email;
  if (account.customId !== undefined) view.custom_id = account.customId;
  return view;
}

// How many ways remain to sign in to the account.
const identities = (a: Account): number => (a.email ? 1 : 0) + (a.customId ? 1 : 0) + a.devices.length;

export function registerAccountRoutes(router: Router, service: Service): void {
  const { accounts, sessions } = service;
  const signedIn = (request: HttpRequest): Account => {
    const caller = requireCaller(request, sessions);
    return accounts.get(caller.userId) ?? fail(GrpcCode.Unauthenticated, Texts.authTokenInvalid);
  };

  router.add('GET', '/v2/account', (request) => {
    const account = signedIn(request);
    return ok(accountView(account, service.isOnline(account.id)));
  });

  router.add('PUT', '/v2/account', async (request) => {
    const account = signedIn(request);
    const body = await fields(request);
    const username = body.username;
    if (username !== undefined && username !== null) {
      if (typeof username !== 'string' || !isValidUsername(username)) fail(GrpcCode.InvalidArgument, ModuleCode.invalidUsername);
      const holder = accounts.byUsername(username as string);
      if (holder && holder.id !== account.id) fail(GrpcCode.AlreadyExists, ModuleCode.nameUnavailable);
    }
    accounts.update(account.id, (a) => {
      if (typeof username === 'string') a.username = username;
      if (typeof body.display_name === 'string') a.displayName = body.display_name;
      if (typeof body.avatar_url === 'string') a.avatarUrl = body.avatar_url;
      if (typeof body.lang_tag === 'string') a.langTag = body.lang_tag;
      if (typeof body.location === 'string') a.location = body.location;
      if (typeof body.timezone === 'string') a.timezone = body.timezone;
    });
    return ok();
  });

  router.add('POST', '/v2/account/link/email', async (request) => {
    const account = signedIn(request);
    const { email, password } = await fields(request);
    if (typeof email !== 'string' || !isValidEmail(email)) fail(GrpcCode.InvalidArgument, ModuleCode.invalidEmail);
    if (typeof password !== 'string' || !isValidPassword(password)) fail(GrpcCode.InvalidArgument, ModuleCode.invalidPassword);
    const passwordHash = await hashPassword(password as string);
    const holder = accounts.byEmail(email as string);
    if (holder && holder.id !== account.id) fail(GrpcCode.AlreadyExists, ModuleCode.emailTaken);
    accounts.update(account.id, (a) => {
      a.email = email as string;
      a.passwordHash = passwordHash;
    });
    return ok();
  });

  router.add('POST', '/v2/account/link/custom', async (request) => {
    const account = signedIn(request);
    const id = text((await fields(request)).id);
    if (id.length < 6 || id.length > 128) fail(GrpcCode.InvalidArgument, Texts.customIdInvalid);
    const holder = accounts.byCustomId(id);
    if (holder && holder.id !== account.id) fail(GrpcCode.AlreadyExists, Texts.customIdInUse);
    accounts.update(account.id, (a) => {
      a.customId = id;
    });
    return ok();
  });

  router.add('POST', '/v2/account/link/device', async (request) => {
    const account = signedIn(request);
    const id = text((await fields(request)).id);
    if (id.length < 10 || id.length > 128) fail(GrpcCode.InvalidArgument, Texts.deviceIdInvalid);
    const holder = accounts.byDeviceId(id);
    if (holder && holder.id !== account.id) fail(GrpcCode.AlreadyExists, Texts.deviceIdInUse);
    accounts.update(account.id, (a) => {
      if (!a.devices.includes(id)) a.devices.push(id);
    });
    return ok();
  });

  // Unlinking needs the identity as linked and leaves at least one way to sign in.
  const unlink = async (
    request: HttpRequest,
    linked: (a: Account, body: Record<string, unknown>) => boolean,
    remove: (a: Account, body: Record<string, unknown>) => void,
  ) => {
    const account = signedIn(request);
    const body = await fields(request);
    if (!linked(account, body) || identities(account) < 2) fail(GrpcCode.PermissionDenied, Texts.lastIdentifier);
    accounts.update(account.id, (a) => remove(a, body));
    return ok();
  };

  router.add('POST', '/v2/account/unlink/email', (request) =>
    unlink(
      request,
      (a, body) => a.email !== undefined && typeof body.email === 'string' && a.email.toLowerCase() === body.email.toLowerCase(),
      (a) => {
        delete a.email;
        delete a.passwordHash;
      },
    ),
  );
  router.add('POST', '/v2/account/unlink/custom', (request) =>
    unlink(
      request,
      (a, body) => a.customId !== undefined && a.customId === body.id,
      (a) => {
        delete a.customId;
      },
    ),
  );
  router.add('POST', '/v2/account/unlink/device', (request) =>
    unlink(
      request,
      (a, body) => typeof body.id === 'string' && a.devices.includes(body.id),
      (a, body) => {
        a.devices = a.devices.filter((d) => d !== body.id);
      },
    ),
  );
}
