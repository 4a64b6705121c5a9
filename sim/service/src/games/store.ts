import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { isNumber, isPairList, isRecord, isString, isStringArray, takeEach } from '../state/shape.js';

// Games as the service runs them after a room starts: who plays, on which map, whether the
// service relays the game, what each player's engine reported, and the replays uploaded.

export type RelayKind = 'none' | 'offline' | 'ini';
export const relayKinds: readonly RelayKind[] = ['none', 'offline', 'ini'];

export interface GameMap {
  sha256: string;
  scenario: string;
  name: string;
}

export interface RelayReport {
  user_id: string;
  request_id: string;
  payload: Record<string, unknown>;
}

export interface StoredReplay {
  uploader: string;
  bytes: Buffer;
  // Digest of the gzip bytes as uploaded, and of the replay inside them.
  sha256: string;
}

// A seat of the game as its room had it at the start: a player or a computer player, and its team
// (-1: none).
export interface GameSeat {
  kind: 'human' | 'ai';
  user_id?: string;
  team: number;
  // A computer player's difficulty: 0 hard, 1 normal, 2 easy.
  difficulty?: number;
}

export interface Game {
  id: string;
  players: string[];
  // Members who watch the game: they take part (a spawn description of their own) but play no seat.
  spectators: string[];
  // The room whose game this is; "" for a game made otherwise (test control).
  roomId: string;
  map: GameMap;
  // The room type the game is played in (normal, custom, ranked) and, for a matched game, its
  // matchmaking queue ("" for a room game).
  mode: string;
  queue: string;
  relay: RelayKind;
  // Lines added to every player's spawn description (tests steer the stand-in engine with it).
  spawnExtra: string;
  // The seats of a room's game in the room's order, computer players included (empty for a game
  // made otherwise).
  seats: GameSeat[];
  // How long the stand-in engine plays the game before it ends with a result (0: not steered).
  playOutMs: number;
  matchId: string;
  // Each player's relay token, by user id.
  relayTokens: Map<string, string>;
  state: 'playing' | 'ended' | 'cancelled';
  startedAt: string;
  // Players whose engine reported a result; the game is no longer their active game.
  done: Set<string>;
  cancelledBy: string[];
  finishReports: RelayReport[];
  keepAlives: number;
  crashes: unknown[];
  replay: StoredReplay | null;
  // How many uploads of a replay the service accepted (only the first is kept).
  replayUploads: number;
  // The spawn answer each player got: a repeated call gets the same one.
  spawned: Map<string, unknown>;
  // The node that runs the game; "" for any node.
  node: string;
  // Each player's engine as the service sees it (see seats.ts).
  engines: Map<string, EngineSeat>;
  rejoins: RejoinRecord[];
  abandonedBy: string[];
}

// A player's engine in a game under way, as the service sees it: connected once his launcher
// took a spawn description, or away (his engine crashed, the relay lost it, or a test says so)
// with his seat kept until a time. A player whose seat runs out counts as having quit.

// `until` 0: the seat is kept with no end the service can tell.
export type EngineSeat = { state: 'connected' } | { state: 'away'; until: number };

export interface RejoinRecord {
  user_id: string;
  build: string;
  takeover: boolean;
}

export class GameStore {
  private readonly games = new Map<string, Game>();
  // Told whenever a player of a game under way reported, quit or lost his engine.
  readonly watchers: Array<(game: Game) => void> = [];

  changed(game: Game): void {
    for (const watcher of this.watchers) watcher(game);
  }

  create(fields: {
    id?: string;
    players: string[];
    spectators?: string[];
    roomId?: string;
    map: GameMap;
    relay: RelayKind;
    spawnExtra: string;
    seats?: GameSeat[];
    playOutMs?: number;
    node?: string;
    mode?: string;
    queue?: string;
  }): Game {
    const game: Game = {
      id: fields.id ?? randomUUID(),
      players: [...fields.players],
      spectators: [...(fields.spectators ?? [])],
      roomId: fields.roomId ?? '',
      map: fields.map,
      mode: fields.mode ?? 'normal',
      queue: fields.queue ?? '',
      relay: fields.relay,
      spawnExtra: fields.spawnExtra,
      seats: structuredClone(fields.seats ?? []),
      playOutMs: fields.playOutMs ?? 0,
      matchId: randomUUID(),
      relayTokens: new Map(fields.players.map((player) => [player, randomBytes(24).toString('base64url')])),
      state: 'playing',
      startedAt: new Date().toISOString(),
      done: new Set(),
      cancelledBy: [],
      finishReports: [],
      keepAlives: 0,
      crashes: [],
      replay: null,
      replayUploads: 0,
      spawned: new Map(),
      node: fields.node ?? '',
      engines: new Map(),
      rejoins: [],
      abandonedBy: [],
    };
    this.games.set(game.id, game);
    return game;
  }

  get(id: string): Game | undefined {
    return this.games.get(id);
  }

  // The games under way that this player has not finished.
  underwayFor(userId: string): Game[] {
    return [...this.games.values()].filter((g) => g.state === 'playing' && g.players.includes(userId) && !g.done.has(userId));
  }

  // The game and player a relay token belongs to.
  byRelayToken(token: string | undefined): { game: Game; userId: string } | undefined {
    if (!token) return undefined;
    for (const game of this.games.values()) {
      for (const [userId, own] of game.relayTokens) if (own === token) return { game, userId };
    }
    return undefined;
  }

  clear(): void {
    this.games.clear();
  }

  // A mark that differs whenever a game was created or changed: what changes after a game's
  // creation is its state and what its players and their launchers did (a field that changes
  // later must be counted here for the state folder to write the change). Keep-alives are kept
  // with the next change, not worth a write of their own.
  version(): string {
    let mark = String(this.games.size);
    for (const g of this.games.values()) {
      mark += `|${g.state}.${g.done.size}.${g.spawned.size}.${g.rejoins.length}.${g.abandonedBy.length}.${g.cancelledBy.length}`;
      mark += `.${g.finishReports.length}.${g.crashes.length}.${g.replayUploads}`;
      for (const [player, seat] of g.engines) mark += `.${player}:${seat.state === 'away' ? seat.until : 'c'}`;
    }
    return mark;
  }

  // Every game as plain data, for the state folder.
  save(): unknown[] {
    return [...this.games.values()].map((game) => ({
      ...game,
      relayTokens: [...game.relayTokens],
      done: [...game.done],
      spawned: [...game.spawned],
      engines: [...game.engines],
    }));
  }

  // The games of the state folder, in place of the ones held; answers how many did not read.
  restore(saved: unknown): number {
    if (!Array.isArray(saved)) throw new Error('not a list of games');
    this.games.clear();
    return takeEach(saved, (entry) => {
      const game = gameOf(entry);
      if (game) this.games.set(game.id, game);
      return game !== null;
    });
  }
}

const isSeat = (value: unknown): value is EngineSeat =>
  isRecord(value) && (value.state === 'connected' || (value.state === 'away' && isNumber(value.until)));

const isReplay = (value: unknown): value is StoredReplay =>
  isRecord(value) && isString(value.uploader) && Buffer.isBuffer(value.bytes) && isString(value.sha256);

const isGameMap = (value: unknown): value is GameMap => isRecord(value) && isString(value.sha256) && isString(value.scenario) && isString(value.name);

// A game as the state folder holds it, or null when it does not read as one.
function gameOf(entry: unknown): Game | null {
  if (!isRecord(entry)) return null;
  const texts = [entry.id, entry.spawnExtra, entry.matchId, entry.startedAt, entry.node];
  const lists = [entry.cancelledBy, entry.finishReports, entry.crashes, entry.rejoins, entry.abandonedBy];
  if (!texts.every(isString) || !isStringArray(entry.players) || !isStringArray(entry.done) || !lists.every(Array.isArray)) return null;
  if (!isGameMap(entry.map) || !relayKinds.includes(entry.relay as RelayKind) || !['playing', 'ended', 'cancelled'].includes(entry.state as string)) return null;
  if (!isPairList(entry.relayTokens, isString) || !isPairList(entry.spawned, (v): v is unknown => v !== undefined) || !isPairList(entry.engines, isSeat)) return null;
  if (entry.replay !== null && !isReplay(entry.replay)) return null;
  if (!isNumber(entry.keepAlives)) return null;
  return {
    ...(entry as unknown as Game),
    relayTokens: new Map(entry.relayTokens),
    done: new Set(entry.done),
    spawned: new Map(entry.spawned),
    engines: new Map(entry.engines),
    replayUploads: isNumber(entry.replayUploads) ? entry.replayUploads : 0,
    spectators: isStringArray(entry.spectators) ? entry.spectators : [],
    roomId: isString(entry.roomId) ? entry.roomId : '',
    mode: isString(entry.mode) ? entry.mode : 'normal',
    queue: isString(entry.queue) ? entry.queue : '',
    seats: Array.isArray(entry.seats) ? (entry.seats as GameSeat[]) : [],
    playOutMs: isNumber(entry.playOutMs) ? entry.playOutMs : 0,
  };
}

export const sha256Hex = (bytes: Buffer): string => createHash('sha256').update(bytes).digest('hex');
