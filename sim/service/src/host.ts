import type { AccountStore } from './accounts/store.js';
import type { Caller, Sessions } from './auth/sessions.js';
import type { FaultTable } from './control/faults.js';
import type { Router } from './http/router.js';
import type { MapCatalogue } from './maps/catalogue.js';
import type { ServerConfig } from './qelm/config.js';
import type { NodeDirectory } from './qelm/nodes.js';
import type { ResetTokens } from './qelm/resets.js';
import type { ReplayStore } from './replays/store.js';
import type { RoomRegistry } from './rooms/registry.js';
import type { AuthAnswers, Settings } from './settings.js';
import type { SocketPeer } from './socket/peer.js';
import type { Social } from './social/social.js';
import type { KeptState } from './state/kept.js';
import type { StatsBook } from './stats/records.js';

// What a feature sees of the service and of its nodes. Each feature registers its routes, remote
// procedures and socket messages through these; service.ts and node.ts build them from the features
// and are the only files that import those.

// The rules that tests may change while the service runs; a reset puts the started ones back.
export interface Rules {
  authAnswers: AuthAnswers;
  singleSocket: boolean;
}

// The state the service's nodes share: accounts, sessions, configuration, node list, reset
// tokens, remote procedures and socket message handlers, and the nodes themselves.
export interface Service {
  readonly settings: Settings;
  readonly accounts: AccountStore;
  readonly sessions: Sessions;
  readonly resets: ResetTokens;
  readonly maps: MapCatalogue;
  // Finished games, standings and leaderboards; kept replays.
  readonly stats: StatsBook;
  readonly replays: ReplayStore;
  // Remote procedures by id, and socket messages by kind; features add theirs here.
  readonly rpc: RpcRegistry;
  readonly socketHandlers: SocketHandlers;
  // Test-control routes of features, served beside the built-in ones (with --test-control only).
  readonly controlRoutes: Router;
  // What features forget when the service is reset.
  readonly resetHooks: Array<() => void>;
  readonly social: Social;
  readonly rooms: RoomRegistry;
  // What a restart keeps besides accounts (with --state-dir); features add their parts here.
  readonly kept: KeptState;
  readonly nodes: readonly ServiceNode[];
  config: ServerConfig;
  rules: Rules;
  directory: NodeDirectory;
  isOnline(userId: string): boolean;
  reset(): void;
}

// One server node: its address, its REST routes, its own sockets and its own injected faults.
export interface ServiceNode {
  readonly service: Service;
  readonly name: string;
  readonly host: string;
  readonly url: string;
  readonly router: Router;
  readonly faults: FaultTable;
  readonly sockets: NodeSockets;
}

// The realtime sockets of one node.
export interface NodeSockets {
  ofUser(userId: string): SocketConnection[];
  all(): SocketConnection[];
  // Closes the sockets of one user, or all; `terminate` drops them without a closing handshake.
  drop(filter: { userId?: string; code?: number; reason?: string; terminate?: boolean }): number;
}

// One realtime socket, with the service and the node it came to.
export interface SocketConnection extends SocketPeer {
  readonly service: Service;
  readonly node: ServiceNode;
}

// A handler of one kind of socket message, keyed by the message's envelope field (`ping`,
// `status_update`, `rpc`, ...). It answers the fields of the reply (merged beside `cid`), or
// nothing for a bare `{cid}`. A message sent without `cid` gets no reply.
export type SocketHandler = (connection: SocketConnection, body: unknown) => Promise<object | void> | object | void;

// Called when a socket opens, closes or changes its status.
export type SocketHook = (connection: SocketConnection) => void;
export type SocketEvent = 'open' | 'close' | 'status';

// Socket messages by kind, and hooks on a socket's opening, closing and status.
export interface SocketHandlers {
  onOpen(hook: SocketHook): void;
  onClose(hook: SocketHook): void;
  onStatus(hook: SocketHook): void;
  run(event: SocketEvent, connection: SocketConnection): void;
  register(kind: string, handler: SocketHandler): void;
  get(kind: string): SocketHandler | undefined;
}

export interface RpcContext {
  caller: Caller;
  service: Service;
  // The node the call arrived at.
  node: ServiceNode;
  // The socket a call came over; none for a call over HTTP.
  connection?: SocketConnection;
}

// A remote procedure: it gets the parsed payload (undefined when none was sent) and answers a
// value that is sent back JSON-encoded (nothing for undefined). It fails by throwing an ApiError,
// whose message is the module's error code.
export type RpcHandler = (context: RpcContext, payload: unknown) => unknown;

// Remote procedures by id.
export interface RpcRegistry {
  register(id: string, handler: RpcHandler): void;
  has(id: string): boolean;
  // Runs a procedure on the payload text as the client sent it; answers the payload text to return.
  call(id: string, context: RpcContext, payloadText: string): Promise<string>;
}
