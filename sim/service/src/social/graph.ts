import { isPair, isPairList, isRecord, isString, takeEach } from '../state/shape.js';

// The friend graph: one directed edge per user and other user, with the relation as the game
// server numbers it. Adding, deleting and blocking follow the server's rules; each change answers
// the notifications it causes.

export const FriendState = { mutual: 0, sent: 1, received: 2, blocked: 3 } as const;
export type FriendState = (typeof FriendState)[keyof typeof FriendState];

export interface Edge {
  state: FriendState;
  updateTime: string;
}

// A notification that a change of the graph sends: to whom, and which code.
export interface GraphNotice {
  to: string;
  code: -2 | -3;
}

const isEdge = (value: unknown): value is Edge =>
  isRecord(value) && Object.values(FriendState).includes(value.state as FriendState) && isString(value.updateTime);

export class FriendGraph {
  private readonly edges = new Map<string, Map<string, Edge>>();
  // Counts the changes, so that the state folder writes the part only after one.
  private changes = 0;

  get(from: string, to: string): Edge | undefined {
    return this.edges.get(from)?.get(to);
  }

  // The user's edges, oldest change first.
  list(userId: string): Array<[string, Edge]> {
    return [...(this.edges.get(userId) ?? new Map<string, Edge>()).entries()];
  }

  // A request from `from` to `to`, or the acceptance of one that `to` sent.
  add(from: string, to: string): GraphNotice | null {
    const mine = this.get(from, to)?.state;
    const theirs = this.get(to, from)?.state;
    if (theirs === FriendState.blocked || mine === FriendState.blocked) return null;
    if (mine === FriendState.mutual || mine === FriendState.sent) return null;
    if (mine === FriendState.received) {
      this.set(from, to, FriendState.mutual);
      this.set(to, from, FriendState.mutual);
      return { to, code: -3 };
    }
    this.set(from, to, FriendState.sent);
    this.set(to, from, FriendState.received);
    return { to, code: -2 };
  }

  // Removes the relation both ways; a block by the other user stays.
  remove(from: string, to: string): void {
    this.changes++;
    this.edges.get(from)?.delete(to);
    if (this.get(to, from)?.state !== FriendState.blocked) this.edges.get(to)?.delete(from);
  }

  block(from: string, to: string): void {
    this.changes++;
    this.set(from, to, FriendState.blocked);
    if (this.get(to, from)?.state !== FriendState.blocked) this.edges.get(to)?.delete(from);
  }

  get version(): number {
    return this.changes;
  }

  isMutual(a: string, b: string): boolean {
    return this.get(a, b)?.state === FriendState.mutual;
  }

  hasBlocked(blocker: string, other: string): boolean {
    return this.get(blocker, other)?.state === FriendState.blocked;
  }

  clear(): void {
    this.changes++;
    this.edges.clear();
  }

  // The edges as plain data, for the state folder: [user, [[other, edge], ...]], in order.
  save(): unknown {
    return [...this.edges].map(([from, mine]) => [from, [...mine]]);
  }

  // The edges of the state folder in place of these; answers how many users' edges did not read.
  restore(saved: unknown): number {
    this.changes++;
    if (!Array.isArray(saved)) throw new Error('not a friend graph');
    this.edges.clear();
    return takeEach(saved, (pair) => {
      if (!isPair(pair, (mine): mine is [string, Edge][] => isPairList(mine, isEdge))) return false;
      this.edges.set(pair[0], new Map(pair[1]));
      return true;
    });
  }

  private set(from: string, to: string, state: FriendState): void {
    this.changes++;
    let mine = this.edges.get(from);
    if (!mine) this.edges.set(from, (mine = new Map()));
    mine.delete(to);
    mine.set(to, { state, updateTime: new Date().toISOString() });
  }
}
