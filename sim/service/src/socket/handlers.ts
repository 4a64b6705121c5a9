import { ApiError, Texts } from '../errors.js';
import type { SocketConnection, SocketEvent, SocketHandler, SocketHandlers, SocketHook } from '../host.js';

// Error codes of realtime replies.
export const RealtimeCode = {
  runtimeException: 0,
  unrecognizedPayload: 1,
  badInput: 3,
  functionNotFound: 6,
  functionException: 7,
} as const;

export class RealtimeError extends Error {
  constructor(
    readonly code: number,
    message: string,
  ) {
    super(message);
  }
}

// The service's socket messages by kind, and the hooks on sockets.
export class SocketHandlerTable implements SocketHandlers {
  private readonly handlers = new Map<string, SocketHandler>();
  private readonly hooks: Record<SocketEvent, SocketHook[]> = { open: [], close: [], status: [] };

  onOpen(hook: SocketHook): void {
    this.hooks.open.push(hook);
  }

  onClose(hook: SocketHook): void {
    this.hooks.close.push(hook);
  }

  onStatus(hook: SocketHook): void {
    this.hooks.status.push(hook);
  }

  run(event: SocketEvent, connection: SocketConnection): void {
    for (const hook of this.hooks[event]) hook(connection);
  }

  register(kind: string, handler: SocketHandler): void {
    if (this.handlers.has(kind)) throw new Error(`socket message ${kind} is handled twice`);
    this.handlers.set(kind, handler);
  }

  get(kind: string): SocketHandler | undefined {
    return this.handlers.get(kind);
  }
}

export function registerBasicSocketHandlers(handlers: SocketHandlers): void {
  handlers.register('ping', () => ({ pong: {} }));

  handlers.register('status_update', (connection, body) => {
    const status = (body as { status?: unknown } | null)?.status;
    connection.status = typeof status === 'string' ? status : null;
    handlers.run('status', connection);
  });

  // Remote procedures over the socket: {id, payload} answered by {rpc: {id, payload}}.
  handlers.register('rpc', async (connection, body) => {
    const { id, payload } = (body ?? {}) as { id?: unknown; payload?: unknown };
    if (typeof id !== 'string') throw new RealtimeError(RealtimeCode.badInput, 'RPC ID must be set');
    const { service, node, caller } = connection;
    if (!service.rpc.has(id)) throw new RealtimeError(RealtimeCode.functionNotFound, Texts.rpcNotFound);
    try {
      const answer = await service.rpc.call(id, { caller, service, node, connection }, typeof payload === 'string' ? payload : '');
      return { rpc: answer === '' ? { id } : { id, payload: answer } };
    } catch (error) {
      if (error instanceof ApiError) throw new RealtimeError(RealtimeCode.functionException, error.message);
      throw error;
    }
  });
}
