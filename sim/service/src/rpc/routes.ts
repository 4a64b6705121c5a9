import { invalidRequest } from '../errors.js';
import { requireCaller } from '../http/auth-header.js';
import { ok, type Router } from '../http/router.js';
import type { NodeRuntime } from '../node.js';
import type { Service } from '../service.js';

// POST /v2/rpc/{id}: the body is the payload's JSON text encoded once more as a JSON string; the
// answer carries the procedure's answer as JSON text in `payload`.
export function registerRpcRoutes(router: Router, service: Service, node: NodeRuntime): void {
  router.add('POST', '/v2/rpc/{id}', async (request) => {
    const caller = requireCaller(request, service.sessions);
    const id = request.params.id!;
    const body = await request.text();
    let payloadText = '';
    if (body.trim() !== '') {
      const outer = await request.json();
      if (typeof outer !== 'string') throw invalidRequest();
      payloadText = outer;
    }
    const payload = await service.rpc.call(id, { caller, service, node }, payloadText);
    return ok(payload === '' ? { id } : { id, payload });
  });
}
