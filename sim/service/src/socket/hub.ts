import { randomUUID } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocket, WebSocketServer, type RawData } from 'ws';
import type { Caller } from '../auth/sessions.js';
import type { NodeSockets, Service, ServiceNode, SocketConnection } from '../host.js';
import { RealtimeCode, RealtimeError } from './handlers.js';

// The notification code that tells a socket another socket of its user took over.
export const sessionReplacedCode = -7;
// The close reason of every socket the server itself disconnects: replaced, or its user's
// sessions ended.
export const serverDisconnectReason = 'server-side session disconnect';
export const replacedReason = serverDisconnectReason;

class Connection implements SocketConnection {
  readonly id = randomUUID();
  status: string | null = null;
  // Messages of one socket are handled one after the other, in the order they came.
  private queue: Promise<void> = Promise.resolve();

  constructor(
    readonly ws: WebSocket,
    readonly caller: Caller,
    readonly service: Service,
    readonly node: ServiceNode,
    readonly appearOnline: boolean,
  ) {}

  send(envelope: object): void {
    if (this.ws.readyState === WebSocket.OPEN) this.ws.send(JSON.stringify(envelope));
  }

  close(code: number, reason: string): void {
    this.ws.close(code, reason);
  }

  receive(data: RawData): void {
    this.queue = this.queue.then(() => this.handle(data.toString()));
  }

  private async handle(text: string): Promise<void> {
    let message: Record<string, unknown>;
    try {
      const parsed: unknown = JSON.parse(text);
      if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) throw new Error('not an object');
      message = parsed as Record<string, unknown>;
    } catch {
      this.send({ error: { code: RealtimeCode.unrecognizedPayload, message: 'Unrecognized message.' } });
      return;
    }
    const cid = typeof message.cid === 'string' ? message.cid : undefined;
    const kind = Object.keys(message).find((key) => key !== 'cid');
    const handler = kind === undefined ? undefined : this.service.socketHandlers.get(kind);
    if (!handler) {
      if (cid !== undefined) this.send({ cid, error: { code: RealtimeCode.unrecognizedPayload, message: 'Unrecognized message.' } });
      return;
    }
    let reply: object;
    try {
      const result = await handler(this, message[kind!]);
      reply = { cid, ...(result ?? {}) };
    } catch (error) {
      if (!(error instanceof RealtimeError)) console.error('socket handler failed:', error);
      const code = error instanceof RealtimeError ? error.code : RealtimeCode.runtimeException;
      const reason = error instanceof RealtimeError ? error.message : 'Error processing message.';
      reply = { cid, error: { code, message: reason } };
    }
    // What the message changed is kept before it is answered (a ping changes nothing).
    if (kind !== 'ping' && kind !== 'pong') this.service.kept.settle();
    if (cid !== undefined) this.send(reply);
  }
}

// The realtime sockets of one node. Under the single-socket rule a user has at most one socket per
// node: a newer one replaces the older, which is told so by a notification with code -7 and then
// closed.
export class SocketHub implements NodeSockets {
  private readonly server = new WebSocketServer({ noServer: true });
  private readonly connections = new Set<Connection>();

  constructor(
    private readonly service: Service,
    private readonly node: ServiceNode,
  ) {}

  // Completes an upgrade whose caller has been authenticated.
  accept(request: IncomingMessage, socket: Duplex, head: Buffer, caller: Caller, query: URLSearchParams): void {
    this.server.handleUpgrade(request, socket, head, (ws) => {
      const connection = new Connection(ws, caller, this.service, this.node, query.get('status') === 'true');
      if (this.service.rules.singleSocket) {
        for (const older of this.connections) if (older.caller.userId === caller.userId) this.replace(older);
      }
      this.connections.add(connection);
      this.service.socketHandlers.run('open', connection);
      ws.on('message', (data) => connection.receive(data));
      ws.on('close', () => {
        this.connections.delete(connection);
        this.service.socketHandlers.run('close', connection);
      });
      ws.on('error', () => ws.terminate());
    });
  }

  ofUser(userId: string): SocketConnection[] {
    return [...this.connections].filter((c) => c.caller.userId === userId);
  }

  all(): SocketConnection[] {
    return [...this.connections];
  }

  // Closes the sockets of one user, or all; `terminate` drops them without a closing handshake.
  drop(filter: { userId?: string; code?: number; reason?: string; terminate?: boolean }): number {
    const chosen = [...this.connections].filter((c) => filter.userId === undefined || c.caller.userId === filter.userId);
    for (const connection of chosen) {
      this.connections.delete(connection);
      if (filter.terminate) connection.ws.terminate();
      else connection.ws.close(filter.code ?? 1000, filter.reason ?? '');
    }
    return chosen.length;
  }

  close(): void {
    this.drop({ code: 1001, reason: 'server shutting down' });
    this.server.close();
  }

  private replace(older: Connection): void {
    this.connections.delete(older);
    older.send({
      notifications: {
        notifications: [
          {
            id: randomUUID(),
            subject: 'Another socket of this account has connected',
            content: '{}',
            code: sessionReplacedCode,
            sender_id: '',
            create_time: new Date().toISOString(),
            persistent: false,
          },
        ],
      },
    });
    older.close(1000, replacedReason);
  }
}

export function queryOf(request: IncomingMessage): URLSearchParams {
  return new URL(request.url ?? '/', 'http://service.invalid').searchParams;
}
