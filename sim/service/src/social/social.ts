import { Channels } from './channels.js';
import { FriendGraph } from './graph.js';
import { StatusPresences } from './presence.js';
import { isRecord } from '../state/shape.js';

// What a room invitation needs to know of a room: its name, or null when there is no open room.
export type RoomLookup = (roomId: string) => { name: string } | null;

// The social side of the service: the friend graph, status presences and follows, chat channels,
// and the users the tests have muted.
export class Social {
  readonly graph = new FriendGraph();
  readonly presences: StatusPresences;
  readonly channels = new Channels();
  readonly muted = new Set<string>();
  roomLookup: RoomLookup = () => null;

  constructor(linked: () => boolean) {
    this.presences = new StatusPresences(linked);
  }

  // What a restart keeps: friends and requests, and the stored messages (direct conversations).
  save(): unknown {
    return { friends: this.graph.save(), messages: this.channels.save() };
  }

  version(): string {
    return `${this.graph.version}:${this.channels.version}`;
  }

  restore(saved: unknown): number {
    if (!isRecord(saved) || !Array.isArray(saved.friends) || !Array.isArray(saved.messages)) throw new Error('not the social part');
    return this.graph.restore(saved.friends) + this.channels.restore(saved.messages);
  }

  clear(): void {
    this.graph.clear();
    this.presences.clear();
    this.channels.clear();
    this.muted.clear();
  }
}
