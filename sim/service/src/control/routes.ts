import { isIP } from 'node:net';
import { isServerUsername } from '../accounts/rules.js';
import { hashPassword } from '../auth/passwords.js';
import { ApiError, GrpcCode, invalidRequest } from '../errors.js';
import type { Service, ServiceNode } from '../host.js';
import { errorReply, notFound, ok, readFields, Router, type HttpReply, type HttpRequest } from '../http/router.js';
import { registerMapControl } from '../maps/control.js';
import type { NodeEntry, RelayEntry } from '../qelm/nodes.js';
import { registerStatsControl } from '../stats/control.js';
import { registerSocialControl } from '../social/control.js';
import type { Fault } from './faults.js';

export const controlPrefix = '/__test/';

export function isLoopback(address: string): boolean {
  const plain = address.startsWith('::ffff:') ? address.slice('::ffff:'.length) : address;
  if (plain === '::1') return true;
  return isIP(plain) === 4 && plain.startsWith('127.');
}

const optionalNumber = (value: unknown, min: number): number | undefined => {
  if (value === undefined) return undefined;
  if (typeof value !== 'number' || !Number.isFinite(value) || value < min) throw invalidRequest();
  return value;
};

// The test-control routes. They exist only when the service runs with --test-control, answer
// only requests from a loopback address, and refuse requests that carry an Origin header (sent by
// browsers), so that no web page can reach them. Faults and socket drops act on the node that is
// addressed; everything else on the whole service.
export function createControl(service: Service, node: ServiceNode): (request: HttpRequest) => Promise<HttpReply> {
  const router = new Router();

  router.add('POST', '/__test/reset', () => {
    service.reset();
    return ok();
  });

  router.add('PUT', '/__test/config', async (request) => {
    service.config = await readFields(request);
    return ok(service.config);
  });

  router.add('PUT', '/__test/lifetimes', async (request) => {
    const body = await readFields(request);
    const tokenSeconds = optionalNumber(body.token_seconds, 1);
    const refreshSeconds = optionalNumber(body.refresh_seconds, 1);
    if (tokenSeconds !== undefined) service.sessions.lifetimes.tokenSeconds = Math.floor(tokenSeconds);
    if (refreshSeconds !== undefined) service.sessions.lifetimes.refreshSeconds = Math.floor(refreshSeconds);
    return ok({ token_seconds: service.sessions.lifetimes.tokenSeconds, refresh_seconds: service.sessions.lifetimes.refreshSeconds });
  });

  router.add('PUT', '/__test/rules', async (request) => {
    const body = await readFields(request);
    const { auth_answers: authAnswers, single_socket: singleSocket } = body;
    if (authAnswers !== undefined && authAnswers !== 'module' && authAnswers !== 'server') throw invalidRequest();
    if (singleSocket !== undefined && typeof singleSocket !== 'boolean') throw invalidRequest();
    if (authAnswers !== undefined) service.rules.authAnswers = authAnswers;
    if (singleSocket !== undefined) service.rules.singleSocket = singleSocket;
    return ok({ auth_answers: service.rules.authAnswers, single_socket: service.rules.singleSocket });
  });

  // {username, email, password}: an account made elsewhere (another client, a linked identity),
  // whose name follows only the server's rule, not the module's. Answers {user_id}.
  router.add('POST', '/__test/accounts', async (request) => {
    const { username, email, password } = await readFields(request);
    if (typeof username !== 'string' || !isServerUsername(username) || typeof email !== 'string' || typeof password !== 'string') throw invalidRequest();
    if (password.length < 8 || service.accounts.byUsername(username) || service.accounts.byEmail(email)) throw invalidRequest();
    const account = service.accounts.create({ username, email, passwordHash: await hashPassword(password) });
    return ok({ user_id: account.id });
  });

  // An account banned or deleted behind its sessions' back, as an operator does it.
  router.add('POST', '/__test/accounts/{action}', async (request) => {
    const { user_id: userId } = await readFields(request);
    if (typeof userId !== 'string' || !service.accounts.get(userId)) return notFound();
    if (request.params.action === 'ban') {
      service.accounts.update(userId, (a) => {
        a.disabled = true;
      });
    } else if (request.params.action === 'delete') {
      service.accounts.delete(userId);
    } else {
      return notFound();
    }
    return ok();
  });

  router.add('PUT', '/__test/nodes', async (request) => {
    const body = await readFields(request);
    if (body.nodes !== undefined && !Array.isArray(body.nodes)) throw invalidRequest();
    if (body.relays !== undefined && !Array.isArray(body.relays)) throw invalidRequest();
    if (body.nodes) service.directory.nodes = body.nodes as NodeEntry[];
    if (body.relays) service.directory.relays = body.relays as RelayEntry[];
    return ok(service.directory);
  });

  router.add('POST', '/__test/faults', async (request) => {
    const body = await readFields(request);
    if (typeof body.path !== 'string' || (body.method !== undefined && typeof body.method !== 'string')) throw invalidRequest();
    const fault: Fault = { path: body.path };
    if (body.method !== undefined) fault.method = body.method as string;
    const status = optionalNumber(body.status, 100);
    if (status !== undefined) fault.status = Math.floor(status);
    if (body.body !== undefined) fault.body = body.body;
    const delayMs = optionalNumber(body.delay_ms, 0);
    if (delayMs !== undefined) fault.delayMs = delayMs;
    const times = optionalNumber(body.times, 1);
    if (times !== undefined) fault.times = Math.floor(times);
    node.faults.add(fault);
    return ok();
  });

  // How many requests a delay holds now on this node, and how many it held and let go (answered,
  // refused or found gone) since the node started.
  router.add('GET', '/__test/faults', () => ok(node.faults.holds()));

  router.add('DELETE', '/__test/faults', () => {
    node.faults.clear();
    return ok();
  });

  router.add('GET', '/__test/sockets', () =>
    ok({
      sockets: node.sockets.all().map((c) => ({ id: c.id, user_id: c.caller.userId, session_id: c.caller.sessionId, status: c.status })),
    }),
  );

  router.add('POST', '/__test/sockets/drop', async (request) => {
    const body = await readFields(request);
    const filter: Parameters<typeof node.sockets.drop>[0] = {};
    if (typeof body.user_id === 'string') filter.userId = body.user_id;
    const code = optionalNumber(body.code, 1000);
    if (code !== undefined && code !== 1000 && code !== 1001 && !(code >= 3000 && code <= 4999)) throw invalidRequest();
    if (code !== undefined) filter.code = Math.floor(code);
    if (typeof body.reason === 'string') filter.reason = body.reason;
    if (body.terminate === true) filter.terminate = true;
    return ok({ dropped: node.sockets.drop(filter) });
  });

  registerSocialControl(router, service);

  // Writes what a restart keeps to the state folder now; without --state-dir there is none.
  router.add('POST', '/__test/state/save', () => (service.kept.enabled ? ok({ saved: service.kept.save() }) : notFound()));

  router.add('GET', '/__test/reset-token', () => {
    const last = service.resets.last;
    return last ? ok(last) : notFound();
  });

  registerMapControl(router, service);
  registerStatsControl(router, service);

  return async (request) => {
    if (!service.settings.testControl) return notFound();
    if (!isLoopback(request.remoteAddress) || request.headers.origin !== undefined) {
      return errorReply(new ApiError(GrpcCode.PermissionDenied, 'test control is for local test runners only'));
    }
    const route = router.match(request.method, request.path) ?? service.controlRoutes.match(request.method, request.path);
    if (!route) return notFound();
    request.params = route.params;
    return route.handler(request);
  };
}
