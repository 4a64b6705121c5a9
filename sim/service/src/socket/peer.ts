import type { Caller } from '../auth/sessions.js';

// One realtime socket as the service's stores keep it (channel members, presences): who is on it,
// at which node, and how to answer it.
export interface SocketPeer {
  readonly id: string;
  readonly caller: Caller;
  readonly node: { readonly name: string };
  // Whether the socket was opened with status=true (appear online).
  readonly appearOnline: boolean;
  status: string | null;
  send(envelope: object): void;
  close(code: number, reason: string): void;
}
