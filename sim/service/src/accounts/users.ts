import { ApiError, GrpcCode } from '../errors.js';
import { requireCaller } from '../http/auth-header.js';
import { ok, type Router } from '../http/router.js';
import type { Service } from '../service.js';
import { accountView } from './routes.js';

const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// GET /v2/user?ids=&usernames=: the public records of the users found; unknown ones are left out.
export function registerUserLookup(router: Router, service: Service): void {
  router.add('GET', '/v2/user', (request) => {
    requireCaller(request, service.sessions);
    const ids = request.query.getAll('ids');
    for (const id of ids) {
      if (!uuidPattern.test(id)) throw new ApiError(GrpcCode.InvalidArgument, `ID '${id}' is not a valid system ID.`);
    }
    const found = new Map<string, Record<string, unknown>>();
    const accounts = [
      ...ids.map((id) => service.accounts.get(id)),
      ...request.query.getAll('usernames').map((name) => service.accounts.byUsername(name)),
    ];
    for (const account of accounts) {
      if (account) found.set(account.id, accountView(account, service.isOnline(account.id)).user as Record<string, unknown>);
    }
    return ok({ users: [...found.values()] });
  });
}
