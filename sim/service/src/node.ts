import { createServer, STATUS_CODES, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Duplex } from 'node:stream';
import { registerAccountRoutes } from './accounts/routes.js';
import { registerAuthRoutes } from './auth/routes.js';
import type { Service, ServiceNode } from './host.js';
import { bearerToken } from './http/auth-header.js';
import { controlPrefix, createControl } from './control/routes.js';
import { FaultTable, type Fault } from './control/faults.js';
import { ApiError, GrpcCode, Texts } from './errors.js';
import { corsHeaders, errorReply, notFound, preflightHeaders, Router, sendReply, toHttpRequest, type HttpReply, type HttpRequest } from './http/router.js';
import { registerMapRoutes } from './maps/routes.js';
import { registerQelmRoutes } from './qelm/routes.js';
import { registerRpcRoutes } from './rpc/routes.js';
import { registerSocialRoutes } from './social/routes.js';
import { queryOf, SocketHub } from './socket/hub.js';
import { registerStatsRoutes } from './stats/routes.js';
import { registerMatchListing } from './rooms/listing.js';

// One server node: an HTTP server on its own address with the REST routes, the realtime socket
// at /ws, its own sockets and its own injected faults. Accounts and sessions are the service's.
export class NodeRuntime implements ServiceNode {
  readonly router = new Router();
  readonly faults = new FaultTable();
  readonly sockets: SocketHub;
  url = '';
  private readonly server: Server;
  private readonly control: (request: HttpRequest) => Promise<HttpReply>;

  constructor(
    readonly service: Service,
    readonly name: string,
    readonly host: string,
    private readonly port: number,
  ) {
    this.sockets = new SocketHub(service, this);
    this.control = createControl(service, this);
    registerQelmRoutes(this.router, service, this);
    registerAuthRoutes(this.router, service);
    registerAccountRoutes(this.router, service);
    registerStatsRoutes(this.router, service);
    registerRpcRoutes(this.router, service, this);
    registerMapRoutes(this.router, service);
    registerSocialRoutes(this.router, service);
    registerMatchListing(this.router, service.rooms, this);
    this.server = createServer((req, res) => void this.handle(req, res));
    // Idle connections stay open for a minute, as the real server's socket idle time-out keeps
    // them; Node's own 5 s would race a client that reuses a connection after a pause.
    this.server.keepAliveTimeout = 60_000;
    this.server.on('upgrade', (req, socket, head) => void this.upgrade(req, socket, head));
  }

  async listen(): Promise<void> {
    await new Promise<void>((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, this.host, () => {
        this.server.off('error', reject);
        resolve();
      });
    });
    const { port } = this.server.address() as AddressInfo;
    this.url = `http://${this.host.includes(':') ? `[${this.host}]` : this.host}:${port}`;
  }

  async close(): Promise<void> {
    this.sockets.close();
    await new Promise<void>((resolve) => {
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }

  private async handle(message: IncomingMessage, response: ServerResponse): Promise<void> {
    const request = toHttpRequest(message);
    if (request.path.startsWith(controlPrefix)) {
      const reply = await this.control(request).catch(replyForError);
      this.settle(request);
      sendReply(response, reply);
      return;
    }
    if (request.method === 'OPTIONS') {
      sendReply(response, { status: 204 }, preflightHeaders);
      return;
    }
    const fault = this.faults.take(request.method, request.path);
    await this.faults.after(fault, async () => {
      const reply = await this.answer(request, fault).catch(replyForError);
      this.settle(request);
      sendReply(response, reply, corsHeaders);
    });
  }

  // What a request that may change something changed is kept before it is answered.
  private settle(request: HttpRequest): void {
    if (request.method !== 'GET' && request.method !== 'HEAD') this.service.kept.settle();
  }

  // The failure a fault sets for the request, or the answer of its route.
  private async answer(request: HttpRequest, fault: Fault | null): Promise<HttpReply> {
    const failure = failureOf(fault);
    if (failure) return failure;
    const route = this.router.match(request.method === 'HEAD' ? 'GET' : request.method, request.path);
    if (!route) return notFound();
    request.params = route.params;
    return route.handler(request);
  }

  private async upgrade(message: IncomingMessage, socket: Duplex, head: Buffer): Promise<void> {
    socket.on('error', () => socket.destroy());
    const path = new URL(message.url ?? '/', 'http://service.invalid').pathname;
    const fault = path === '/ws' ? this.faults.take('GET', path) : null;
    await this.faults.after(fault, () => this.answerUpgrade(message, socket, head, path === '/ws' ? failureOf(fault) : notFound()));
  }

  // Completes the upgrade of a caller with a live session, or refuses it with `refusal`.
  private answerUpgrade(message: IncomingMessage, socket: Duplex, head: Buffer, refusal: HttpReply | null): void {
    const query = queryOf(message);
    if (!refusal) {
      try {
        const caller = this.service.sessions.authenticate(query.get('token') ?? bearerToken(message.headers.authorization));
        this.sockets.accept(message, socket, head, caller, query);
        return;
      } catch (error) {
        // The server refuses a socket without a live session token in plain text.
        refusal = error instanceof ApiError ? { status: 401, body: 'Missing or invalid token\n' } : replyForError(error);
      }
    }
    const body = typeof refusal.body === 'string' ? refusal.body : JSON.stringify(refusal.body ?? {});
    socket.end(
      `HTTP/1.1 ${refusal.status} ${STATUS_CODES[refusal.status] ?? 'Error'}\r\nContent-Type: ${typeof refusal.body === 'string' ? 'text/plain; charset=utf-8' : 'application/json'}\r\n` +
        `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
    );
  }
}

// The failure a fault answers instead of the route, if it sets one.
function failureOf(fault: Fault | null): HttpReply | null {
  if (fault?.status === undefined) return null;
  return { status: fault.status, body: fault.body ?? { code: GrpcCode.Unknown, message: 'injected failure', details: [] } };
}

function replyForError(error: unknown): HttpReply {
  if (error instanceof ApiError) return errorReply(error);
  console.error('request failed:', error);
  return errorReply(new ApiError(GrpcCode.Internal, Texts.internal));
}
