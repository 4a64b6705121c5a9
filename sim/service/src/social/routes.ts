import type { Account } from '../accounts/store.js';
import { ApiError, GrpcCode } from '../errors.js';
import type { Service } from '../host.js';
import { requireCaller } from '../http/auth-header.js';
import { ok, type HttpRequest, type Router } from '../http/router.js';
import { directUsers } from './channels.js';
import { uuidPattern } from './ids.js';
import { notify } from './notify.js';

const invalid = (message: string): ApiError => new ApiError(GrpcCode.InvalidArgument, message);

// A user as the server lists it.
export function apiUser(service: Service, account: Account): Record<string, unknown> {
  return {
    id: account.id,
    username: account.username,
    display_name: account.displayName,
    avatar_url: account.avatarUrl,
    lang_tag: account.langTag,
    location: account.location,
    timezone: account.timezone,
    online: service.social.presences.isOnline(account.id),
    edge_count: service.social.graph.list(account.id).filter(([, edge]) => edge.state === 0).length,
    create_time: account.createTime,
    update_time: account.updateTime,
  };
}

// The accounts that `ids` and `usernames` name (unknown ones left out); an id that is no UUID is refused.
function namedAccounts(service: Service, request: HttpRequest): Account[] {
  const ids = request.query.getAll('ids');
  const usernames = request.query.getAll('usernames');
  if (ids.length === 0 && usernames.length === 0) throw invalid('Specify at least one ID or username.');
  const found = new Map<string, Account>();
  for (const id of ids) {
    if (!uuidPattern.test(id)) throw invalid(`Invalid user ID '${id}'.`);
    const account = service.accounts.get(id);
    if (account) found.set(account.id, account);
  }
  for (const name of usernames) {
    const account = service.accounts.byUsername(name);
    if (account) found.set(account.id, account);
  }
  return [...found.values()];
}

function boundedInteger(text: string | null, fallback: number, min: number, max: number, what: string): number {
  if (text === null || text === '') return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < min || value > max) throw invalid(`Invalid ${what} - ${what} must be between ${min} and ${max}.`);
  return value;
}

function offsetCursor(text: string | null): number {
  if (!text) return 0;
  const value = Number(Buffer.from(text, 'base64url').toString('utf8'));
  if (!Number.isInteger(value) || value < 0) throw invalid('Malformed cursor was used.');
  return value;
}

const cursorAt = (offset: number): string => Buffer.from(String(offset)).toString('base64url');

export function registerSocialRoutes(router: Router, service: Service): void {
  const { graph } = service.social;

  router.add('GET', '/v2/user', (request) => {
    requireCaller(request, service.sessions);
    return ok({ users: namedAccounts(service, request).map((account) => apiUser(service, account)) });
  });

  router.add('GET', '/v2/friend', (request) => {
    const caller = requireCaller(request, service.sessions);
    const limit = boundedInteger(request.query.get('limit'), 100, 1, 1000, 'limit');
    const stateText = request.query.get('state');
    const state = stateText === null || stateText === '' ? null : boundedInteger(stateText, 0, 0, 3, 'state');
    const offset = offsetCursor(request.query.get('cursor'));
    const all = graph.list(caller.userId).filter(([, edge]) => state === null || edge.state === state);
    const page = all.slice(offset, offset + limit).flatMap(([id, edge]) => {
      const account = service.accounts.get(id);
      return account ? [{ user: apiUser(service, account), state: edge.state, update_time: edge.updateTime }] : [];
    });
    return ok(offset + limit < all.length ? { friends: page, cursor: cursorAt(offset + limit) } : { friends: page });
  });

  router.add('POST', '/v2/friend', (request) => {
    const caller = requireCaller(request, service.sessions);
    const accounts = namedAccounts(service, request);
    if (accounts.some((a) => a.id === caller.userId)) throw invalid('Cannot add self as friend.');
    for (const account of accounts) {
      const notice = graph.add(caller.userId, account.id);
      if (!notice) continue;
      const request = notice.code === -2;
      notify(service, notice.to, {
        code: notice.code,
        subject: request ? `${caller.username} wants to add you as a friend` : `${caller.username} accepted your friend request`,
        content: { username: caller.username },
        senderId: caller.userId,
        persistent: true,
      });
    }
    return ok();
  });

  router.add('DELETE', '/v2/friend', (request) => {
    const caller = requireCaller(request, service.sessions);
    for (const account of namedAccounts(service, request)) graph.remove(caller.userId, account.id);
    return ok();
  });

  router.add('POST', '/v2/friend/block', (request) => {
    const caller = requireCaller(request, service.sessions);
    const accounts = namedAccounts(service, request);
    if (accounts.some((a) => a.id === caller.userId)) throw invalid('Cannot block self.');
    for (const account of accounts) graph.block(caller.userId, account.id);
    return ok();
  });

  // A channel's stored messages, newest first unless `forward`; only the two users may read a
  // direct conversation.
  router.add('GET', '/v2/channel/{id}', (request) => {
    const caller = requireCaller(request, service.sessions);
    const channelId = request.params.id!;
    const users = directUsers(channelId);
    if (users && !users.includes(caller.userId)) throw new ApiError(GrpcCode.PermissionDenied, 'Cannot list messages of this channel.');
    const limit = boundedInteger(request.query.get('limit'), 1, 1, 100, 'limit');
    const forward = request.query.get('forward') !== 'false';
    const offset = offsetCursor(request.query.get('cursor'));
    const stored = service.social.channels.stored(channelId);
    const ordered = forward ? stored : [...stored].reverse();
    const messages = ordered.slice(offset, offset + limit);
    const answer: Record<string, unknown> = { messages };
    if (offset + limit < ordered.length) answer.next_cursor = cursorAt(offset + limit);
    if (offset > 0) answer.prev_cursor = cursorAt(Math.max(0, offset - limit));
    return ok(answer);
  });
}
