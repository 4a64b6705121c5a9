import type { SocketPeer } from '../socket/peer.js';

// A user's presence on the status stream as the socket sends it.
export interface StatusPresence {
  user_id: string;
  session_id: string;
  username: string;
  status: string;
  node: string;
}

// Status presences (one per socket that appears online) and who follows whom. Events reach the
// followers' sockets; on linked nodes only those on the same node, as each node tracks its own.
export class StatusPresences {
  private readonly present = new Map<SocketPeer, string>();
  private readonly follows = new Map<SocketPeer, Set<string>>();

  constructor(private readonly linked: () => boolean) {}

  opened(connection: SocketPeer): void {
    if (!connection.appearOnline) return;
    this.present.set(connection, '');
    this.broadcast(connection, [], [presenceOf(connection, '')]);
  }

  // A status update: the old status leaves and the new one joins; no status leaves only.
  updated(connection: SocketPeer, status: string | null): void {
    const old = this.present.get(connection);
    const leaves = old === undefined ? [] : [presenceOf(connection, old)];
    if (status === null) {
      this.present.delete(connection);
      if (old !== undefined) this.broadcast(connection, leaves, []);
      return;
    }
    // Set anew so that the map's order is the order of the last updates.
    this.present.delete(connection);
    this.present.set(connection, status);
    this.broadcast(connection, leaves, [presenceOf(connection, status)]);
  }

  closed(connection: SocketPeer): void {
    this.follows.delete(connection);
    const old = this.present.get(connection);
    if (old === undefined) return;
    this.present.delete(connection);
    this.broadcast(connection, [presenceOf(connection, old)], []);
  }

  // Follows users; answers their presences that this socket can see.
  follow(connection: SocketPeer, userIds: string[]): StatusPresence[] {
    let followed = this.follows.get(connection);
    if (!followed) this.follows.set(connection, (followed = new Set()));
    for (const id of userIds) followed.add(id);
    const wanted = new Set(userIds);
    return [...this.present.entries()]
      .filter(([other]) => wanted.has(other.caller.userId) && this.visible(other, connection))
      .map(([other, status]) => presenceOf(other, status));
  }

  unfollow(connection: SocketPeer, userIds: string[]): void {
    const followed = this.follows.get(connection);
    for (const id of userIds) followed?.delete(id);
  }

  // The statuses of a user's presences on every node, the most recently opened or updated last.
  statusesOf(userId: string): string[] {
    return [...this.present.entries()].filter(([c]) => c.caller.userId === userId).map(([, status]) => status);
  }

  isOnline(userId: string): boolean {
    return this.statusesOf(userId).length > 0;
  }

  clear(): void {
    this.present.clear();
    this.follows.clear();
  }

  private visible(subject: SocketPeer, viewer: SocketPeer): boolean {
    return !this.linked() || subject.node === viewer.node;
  }

  private broadcast(subject: SocketPeer, leaves: StatusPresence[], joins: StatusPresence[]): void {
    const event = { status_presence_event: { joins, leaves } };
    for (const [viewer, followed] of this.follows) {
      if (viewer !== subject && followed.has(subject.caller.userId) && this.visible(subject, viewer)) viewer.send(event);
    }
  }
}

export function presenceOf(connection: SocketPeer, status: string): StatusPresence {
  return {
    user_id: connection.caller.userId,
    session_id: connection.id,
    username: connection.caller.username,
    status,
    node: connection.node.name,
  };
}
