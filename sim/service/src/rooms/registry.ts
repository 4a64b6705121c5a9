import { randomUUID } from 'node:crypto';
import type { GameSeat, RelayKind } from '../games/store.js';
import type { MapRecord } from './protocol.js';
import { Room, type RoomHooks, type RoomSetup, type RoomTimings } from './room.js';

export const defaultTimings = (): RoomTimings => ({ graceMs: 30000, acceptMs: 3000, emptyMs: 30000, maxSpectators: 8 });

/** A room's game as the game road sees it: the seated players, the map, and the room type and
 * matchmaking queue it is played in. */
export interface RoomGame {
  gameId: string;
  roomId: string;
  players: string[];
  /** The members watching: they take part without a seat. */
  spectators: string[];
  map: MapRecord;
  mode: string;
  queue: string;
  /** The taken seats in the room's order: players and computer players with their teams. */
  seats: GameSeat[];
}

// Every room match of the service, by match id `<uuid>.<node name>`.
export class RoomRegistry {
  private readonly rooms = new Map<string, Room>();
  readonly games = new Map<string, RoomGame>();
  readonly muted = new Set<string>();
  timings: RoomTimings = defaultTimings();
  /** Told of every new room game; the game road adds its own game records here. */
  gameStarted: (game: RoomGame) => void = () => undefined;
  /** Told when a room reports its game ended. */
  gameEnded: (gameId: string, status: 'finished' | 'aborted') => void = () => undefined;
  /** The map record of a digest, from the service's map store. */
  findMap: (sha256: string) => MapRecord | null = () => null;
  /** Lines added to the spawn description of every room game (tests steer the engine with it). */
  spawnExtra = '';
  /** The relay kind of every room game (the service's setting unless a test chooses another). */
  relay: RelayKind = 'none';
  defaultRelay: RelayKind = 'none';
  /** Told of every new room and of every change of a room's label or membership, and its close. */
  readonly watchers: Array<(room: Room) => void> = [];

  private readonly hooks: RoomHooks = {
    timings: () => this.timings,
    startGame: (room) => {
      const players = room.seats.flatMap((seat) => (seat.kind === 'human' && seat.user_id ? [seat.user_id] : []));
      const spectators = [...room.members.values()].filter((m) => m.spectator).map((m) => m.userId);
      const seats = room.seats.flatMap((seat): GameSeat[] => {
        if (seat.kind === 'human' && seat.user_id) return [{ kind: 'human', user_id: seat.user_id, team: seat.team }];
        if (seat.kind === 'ai') return [{ kind: 'ai', team: seat.team, difficulty: seat.difficulty ?? 1 }];
        return [];
      });
      const game: RoomGame = { gameId: randomUUID(), roomId: room.id, players, spectators, map: room.map, mode: room.mode, queue: room.queue, seats };
      this.games.set(game.gameId, game);
      this.gameStarted(game);
      return game.gameId;
    },
    gameEnded: (room, status) => this.gameEnded(room.gameId, status),
    changed: (room) => {
      if (room.closed) this.rooms.delete(room.id);
      for (const watcher of this.watchers) watcher(room);
    },
    isMuted: (userId) => this.muted.has(userId),
    findMap: (sha256) => this.findMap(sha256),
  };

  create(node: { readonly name: string }, host: { userId: string; name: string }, setup: RoomSetup): Room {
    const room = new Room(`${randomUUID()}.${node.name}`, host, setup, this.hooks);
    this.rooms.set(room.id, room);
    for (const watcher of this.watchers) watcher(room);
    return room;
  }

  /** The open room with that id on this node, or none (a match of another node is not found here). */
  get(id: string, node: { readonly name: string }): Room | undefined {
    const room = this.rooms.get(id);
    return room && id.endsWith(`.${node.name}`) ? room : undefined;
  }

  find(id: string): Room | undefined {
    return this.rooms.get(id);
  }

  all(): Room[] {
    return [...this.rooms.values()];
  }

  /** Every room a socket joined forgets it, keeping its member's place for the grace time. */
  socketClosed(userId: string, connectionId: string): void {
    for (const room of this.rooms.values()) room.disconnect(userId, connectionId);
  }

  reset(): void {
    for (const room of this.rooms.values()) room.close('server_shutdown');
    this.rooms.clear();
    this.games.clear();
    this.muted.clear();
    this.timings = defaultTimings();
    this.spawnExtra = '';
    this.relay = this.defaultRelay;
  }
}
