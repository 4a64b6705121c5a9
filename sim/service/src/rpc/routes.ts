import { ApiError, invalidRequest } from '../errors.js';
import type { Service, ServiceNode } from '../host.js';
import { requireCaller } from '../http/auth-header.js';
import { ok, type HttpReply, type HttpRequest, type Router } from '../http/router.js';

// POST /v2/rpc/{id}: the body is the payload's JSON text encoded once more as a JSON string; the
// answer carries the procedure's answer as JSON text in `payload`. Failures, the caller's
// authentication included, answer the server's body for procedures: {error, message, code}.
export function registerRpcRoutes(router: Router, service: Service, node: ServiceNode): void {
  router.add('POST', '/v2/rpc/{id}', async (request) => {
    try {
      return await callOverHttp(request, service, node);
    } catch (error) {
      if (!(error instanceof ApiError)) throw error;
      return { status: error.status, body: error.toRpcBody() };
    }
  });
}

async function callOverHttp(request: HttpRequest, service: Service, node: ServiceNode): Promise<HttpReply> {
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
}
