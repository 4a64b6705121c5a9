import { ApiError, GrpcCode, invalidRequest, Texts } from '../errors.js';
import type { RpcContext, RpcHandler, RpcRegistry } from '../host.js';

// The service's remote procedures by id.
export class RpcTable implements RpcRegistry {
  private readonly handlers = new Map<string, RpcHandler>();

  register(id: string, handler: RpcHandler): void {
    if (this.handlers.has(id)) throw new Error(`remote procedure ${id} is registered twice`);
    this.handlers.set(id, handler);
  }

  has(id: string): boolean {
    return this.handlers.has(id);
  }

  // Runs a procedure on the payload text as the client sent it; answers the payload text to return.
  async call(id: string, context: RpcContext, payloadText: string): Promise<string> {
    const handler = this.handlers.get(id);
    if (!handler) throw new ApiError(GrpcCode.NotFound, Texts.rpcNotFound);
    let payload: unknown;
    if (payloadText !== '') {
      try {
        payload = JSON.parse(payloadText);
      } catch {
        throw invalidRequest();
      }
    }
    const result = await handler(context, payload);
    return result === undefined ? '' : JSON.stringify(result);
  }
}

// The payload as an object of fields, or an invalid request.
export function payloadObject(payload: unknown): Record<string, unknown> {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) throw invalidRequest();
  return payload as Record<string, unknown>;
}
