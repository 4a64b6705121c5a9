import type { Service, SocketConnection } from '../host.js';
import type { Room } from '../rooms/room.js';
import { seenFrom } from './rooms.js';

// The stream that carries the room list's changes.
export const lobbyStream = { mode: 100, subject: '', subcontext: '', label: 'lobby.rooms' } as const;

// The sockets on the room list's stream, and the label each room last announced, so that a change
// of membership alone sends nothing.
export class LobbyWatch {
  private readonly sockets = new Set<SocketConnection>();
  private readonly announced = new Map<string, string>();

  constructor(private readonly service: Service) {}

  set(connection: SocketConnection, on: boolean): void {
    if (on) this.sockets.add(connection);
    else this.sockets.delete(connection);
  }

  closed(connection: SocketConnection): void {
    this.sockets.delete(connection);
  }

  // Sends {id, label, closed} to every watcher who sees the room, when its label changed or it closed.
  roomChanged(room: Room): void {
    const label = room.label();
    if (!room.closed && this.announced.get(room.id) === label) return;
    if (room.closed) this.announced.delete(room.id);
    else this.announced.set(room.id, label);
    const data = JSON.stringify({ id: room.id, label, closed: room.closed });
    for (const connection of this.sockets) {
      if (seenFrom(this.service, room, connection.node)) connection.send({ stream_data: { stream: lobbyStream, data } });
    }
  }

  clear(): void {
    this.sockets.clear();
    this.announced.clear();
  }
}
