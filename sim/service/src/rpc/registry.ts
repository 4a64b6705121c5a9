import type { Caller } from '../auth/sessions.js';
import { ApiError, GrpcCode, invalidRequest, Texts } from '../errors.js';
import type { NodeRuntime } from '../node.js';
import type { Service } from '../service.js';
import type { SocketConnection } from '../socket/hub.js';

export interface RpcContext {
  caller: Caller;
  service: Service;
  // The node the call arrived at.
  node: NodeRuntime;
  // The socket a call came over; none for a call over HTTP.
  connection?: SocketConnection;
}

// A remote procedure: it gets the parsed payload (undefined when none was sent) and answers a
// value that is sent back JSON-encoded (nothing for undefined). It fails by throwing an ApiError,
// whose message is the module's error code.
export type RpcHandler = (context: RpcContext, payload: unknown) => unknown;

export class RpcRegistry {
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
