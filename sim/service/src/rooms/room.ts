import {
  chatLimit,
  creditChoices,
  defaultOptions,
  maxChatBytes,
  maxRoomParticipants,
  Op,
  optionToggles,
  RoomCode,
  type ChatLine,
  type MapRecord,
  type Phase,
  type RoomOptions,
  type Seat,
} from './protocol.js';
import { modeById, modesOfMap, startBlockers } from './rules.js';

// One authoritative room match. Every accepted request is answered by a `State` with a higher
// `seq` to every connected member; every refused one by `Error {op, code}` to the sender only.

/** Where the room sends a member's messages: that member's socket. */
export interface RoomPeer {
  readonly userId: string;
  readonly sessionId: string;
  send(op: number, payload: object): void;
}

export interface RoomTimings {
  /** How long a disconnected member keeps a place before being removed. */
  graceMs: number;
  /** How long a started game stays "connecting" before it is "playing". */
  acceptMs: number;
  /** How long a room without members lives before it ends. */
  emptyMs: number;
  maxSpectators: number;
}

export interface RoomHooks {
  timings(): RoomTimings;
  /** A new game of this room; answers its id. */
  startGame(room: Room): string;
  /** The room's game ended (reported by the room: finished or aborted). */
  gameEnded(room: Room, status: 'finished' | 'aborted'): void;
  /** The room's label or membership changed, or it closed. */
  changed(room: Room): void;
  isMuted(userId: string): boolean;
  findMap(sha256: string): MapRecord | null;
}

export interface RoomSetup {
  name: string;
  mode: string;
  gameMode: number;
  password: string;
  map: MapRecord;
  capacity: number;
  build: string;
  /** Players whose seats are kept for them (a ranked room's matched players), in seat order. */
  reserved?: Array<{ userId: string; name: string; team: number }>;
  /** The matchmaking queue whose players the room seats; none for a room made by its host. */
  queue?: string;
}

interface Member {
  userId: string;
  name: string;
  peer: RoomPeer | null;
  spectator: boolean;
  grace?: ReturnType<typeof setTimeout>;
}

export class Refusal extends Error {
  constructor(readonly code: string) {
    super(code);
  }
}

const isInt = (v: unknown, min: number, max: number): v is number => typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max;
const emptySeat = (kind: 'open' | 'closed'): Seat => ({ kind, country: -1, color: -1, team: -1, start: -2 });

export class Room {
  seq = 0;
  revision = 1;
  phase: Phase = 'open';
  gameId = '';
  hostId: string;
  name: string;
  readonly mode: string;
  /** The matchmaking queue of a matched room, else "". */
  readonly queue: string;
  gameMode: number;
  password: string;
  map: MapRecord;
  readonly build: string;
  options: RoomOptions = defaultOptions();
  seats: Seat[];
  readonly members = new Map<string, Member>();
  ready: Record<string, { revision: number }> = {};
  mapStatus: Record<string, string> = {};
  latency: Record<string, Record<string, number>> = {};
  chat: ChatLine[] = [];
  readonly kicked = new Set<string>();
  private acceptTimer: ReturnType<typeof setTimeout> | undefined;
  /** The room's game has started and not ended yet. */
  private gameUnderWay = false;
  private emptyTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    readonly id: string,
    host: { userId: string; name: string },
    setup: RoomSetup,
    private readonly hooks: RoomHooks,
  ) {
    this.hostId = host.userId;
    this.name = setup.name;
    this.mode = setup.mode;
    this.queue = setup.queue ?? '';
    this.gameMode = setup.gameMode;
    this.password = setup.password;
    this.map = setup.map;
    this.build = setup.build;
    this.seats = Array.from({ length: setup.capacity }, () => emptySeat('open'));
    for (const [i, player] of (setup.reserved ?? []).entries()) {
      this.seats[i] = { kind: 'human', user_id: player.userId, name: player.name, country: -1, color: -1, team: player.team, start: -2 };
    }
    this.endWhenEmpty();
  }

  /** A match without presences ends: a room nobody joined, or everybody left, closes soon. */
  private endWhenEmpty(): void {
    clearTimeout(this.emptyTimer);
    this.emptyTimer = setTimeout(() => {
      if (this.members.size === 0) this.close();
    }, this.hooks.timings().emptyMs);
    this.emptyTimer.unref?.();
  }

  get closed(): boolean {
    return this.phase === 'closed';
  }

  // ---- joining and leaving

  join(peer: RoomPeer, name: string, metadata: { build: string; password: string }): void {
    if (this.closed) throw new Refusal(RoomCode.invalidRoom);
    if (this.kicked.has(peer.userId)) throw new Refusal(RoomCode.kicked);
    const known = this.members.get(peer.userId);
    if (known?.peer && known.peer.sessionId === peer.sessionId) throw new Refusal(RoomCode.alreadyJoined);
    if (metadata.build !== this.build) throw new Refusal(RoomCode.buildMismatch);
    // A member coming back within the grace time keeps the place: the password was his to pass
    // once, and the host may have changed it meanwhile.
    if (known) {
      clearTimeout(known.grace);
      known.peer = peer;
      this.broadcastState();
      return;
    }
    if (this.password !== '' && metadata.password !== this.password) throw new Refusal(RoomCode.password);
    if (this.phase !== 'open') throw new Refusal(RoomCode.locked);
    const isHost = peer.userId === this.hostId && this.members.size === 0;
    // A ranked room seats its matched players only, each in the seat kept for him.
    const reserved = this.seats.findIndex((s) => s.kind === 'human' && s.user_id === peer.userId);
    if (this.mode === 'ranked' && reserved < 0) throw new Refusal(RoomCode.full);
    const seat = reserved >= 0 ? reserved : this.seats.findIndex((s) => s.kind === 'open');
    if (seat < 0 && (this.spectatorCount() >= this.hooks.timings().maxSpectators || this.participants() >= maxRoomParticipants)) {
      throw new Refusal(RoomCode.full);
    }
    clearTimeout(this.emptyTimer);
    this.members.set(peer.userId, { userId: peer.userId, name, peer, spectator: seat < 0 });
    if (seat >= 0 && reserved < 0) this.seats[seat] = { kind: 'human', user_id: peer.userId, name, country: -1, color: -1, team: -1, start: -2 };
    if (!isHost) this.systemLine('joined', name);
    this.broadcastState();
    this.hooks.changed(this);
  }

  /** The member's socket closed: the place is kept for the grace time. */
  disconnect(userId: string, sessionId: string): void {
    const member = this.members.get(userId);
    if (!member?.peer || member.peer.sessionId !== sessionId || this.closed) return;
    member.peer = null;
    clearTimeout(member.grace);
    member.grace = setTimeout(() => this.timeOut(userId), this.hooks.timings().graceMs);
    this.broadcastState();
  }

  /** The member leaves for good (the `Leave` op or leaving the match). */
  leave(userId: string): void {
    const member = this.members.get(userId);
    if (!member || this.closed) return;
    if (this.mode === 'ranked' && this.phase === 'open') {
      this.remove(member);
      this.close('match_declined');
      return;
    }
    if (userId === this.hostId) {
      this.remove(member);
      this.close('host_left');
      return;
    }
    this.remove(member);
    this.systemLine('left', member.name);
    this.broadcastState();
    this.hooks.changed(this);
  }

  private timeOut(userId: string): void {
    const member = this.members.get(userId);
    if (!member || member.peer || this.closed) return;
    this.remove(member);
    this.systemLine('timed_out', member.name);
    if (this.connectedMembers().length === 0) {
      this.close();
      return;
    }
    if (userId === this.hostId) this.handOver();
    this.broadcastState();
    this.hooks.changed(this);
  }

  private handOver(): void {
    const next = this.connectedMembers().find((m) => !m.spectator) ?? this.connectedMembers()[0];
    if (!next) return;
    this.hostId = next.userId;
    this.systemLine('host_changed', next.name);
  }

  private remove(member: Member): void {
    clearTimeout(member.grace);
    this.members.delete(member.userId);
    delete this.ready[member.userId];
    delete this.mapStatus[member.userId];
    delete this.latency[member.userId];
    const seat = this.seats.findIndex((s) => s.kind === 'human' && s.user_id === member.userId);
    if (seat >= 0) this.seats[seat] = emptySeat('open');
    if (this.members.size === 0 && !this.closed) this.endWhenEmpty();
  }

  close(reason?: string): void {
    if (this.closed) return;
    this.phase = 'closed';
    clearTimeout(this.acceptTimer);
    clearTimeout(this.emptyTimer);
    this.sendAll(Op.RoomClosed, reason ? { reason } : {});
    for (const member of this.members.values()) clearTimeout(member.grace);
    this.members.clear();
    this.hooks.changed(this);
  }

  // ---- requests

  handle(userId: string, op: number, data: Uint8Array): void {
    const member = this.members.get(userId);
    if (!member?.peer || this.closed) {
      member?.peer?.send(Op.Error, { op, code: RoomCode.notInRoom });
      return;
    }
    let payload: Record<string, unknown>;
    try {
      const parsed: unknown = data.length === 0 ? {} : JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(data));
      if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) throw new Error('not an object');
      payload = parsed as Record<string, unknown>;
    } catch {
      member.peer.send(Op.Error, { op, code: RoomCode.invalidRequest });
      return;
    }
    try {
      this.apply(member, op, payload);
    } catch (error) {
      if (!(error instanceof Refusal)) throw error;
      member.peer?.send(Op.Error, { op, code: error.code });
    }
  }

  private apply(member: Member, op: number, p: Record<string, unknown>): void {
    switch (op) {
      case Op.Settings:
        return this.changeSettings(member, p);
      case Op.Slot:
        return this.changeSeat(member, p);
      case Op.SlotConfig:
        return this.configureSeat(member, p);
      case Op.Ready:
        return this.setReady(member, p);
      case Op.MapStatus:
        // A report still on its way for the map before a change concerns no map of the room.
        if (p.sha256 !== this.map.sha256) return;
        if (!['downloading', 'installed', 'invalid', 'missing'].includes(p.status as string)) throw new Refusal(RoomCode.invalidRequest);
        this.mapStatus[member.userId] = p.status as string;
        return this.broadcastState();
      case Op.Kick:
        return this.kick(member, p);
      case Op.TransferHost:
        return this.transfer(member, p);
      case Op.Start:
        return this.start(member, p);
      case Op.Chat:
        return this.say(member, p);
      case Op.Sync:
        return this.broadcastState();
      case Op.TakeSlot:
        return this.takeSeat(member, p);
      case Op.Leave:
        return this.leave(member.userId);
      case Op.Spectate:
        return this.spectate(member);
      case Op.RelayLatency:
        return this.recordLatency(member, p);
      default:
        throw new Refusal(RoomCode.invalidRequest);
    }
  }

  private requireHost(member: Member): void {
    if (member.userId !== this.hostId) throw new Refusal(RoomCode.forbidden);
  }

  private requireOpen(): void {
    if (this.phase !== 'open') throw new Refusal(RoomCode.locked);
    if (this.mode === 'ranked') throw new Refusal(RoomCode.forbidden);
  }

  /** Settings changed: the revision rises, and with it everybody's readiness lapses. */
  private raiseRevision(): void {
    this.revision++;
  }

  private changeSettings(member: Member, p: Record<string, unknown>): void {
    this.requireHost(member);
    this.requireOpen();
    if (p.base_revision !== this.revision) throw new Refusal(RoomCode.staleRevision);
    const next = { name: this.name, options: this.options, gameMode: this.gameMode, password: this.password, map: this.map };
    if (p.name !== undefined) {
      if (typeof p.name !== 'string' || p.name.trim() === '' || [...p.name.trim()].length > 48) throw new Refusal(RoomCode.invalidName);
      next.name = p.name.trim();
    }
    if (p.password !== undefined) {
      if (typeof p.password !== 'string' || [...p.password].length > 64) throw new Refusal(RoomCode.invalidRoom);
      next.password = p.password;
    }
    if (p.map !== undefined) {
      const sha256 = (p.map as { sha256?: unknown } | null)?.sha256;
      const known = typeof sha256 === 'string' ? this.hooks.findMap(sha256) : null;
      if (!known) throw new Refusal('invalid_map');
      next.map = known;
    }
    if (p.options !== undefined) next.options = readOptions(p.options);
    if (p.game_mode !== undefined) {
      if (!isInt(p.game_mode, 1, 99)) throw new Refusal(RoomCode.invalidMode);
      next.gameMode = p.game_mode;
    }
    const allowed = modesOfMap(next.map);
    if (!allowed.includes(next.gameMode)) {
      if (p.game_mode !== undefined) throw new Refusal(RoomCode.invalidMode);
      next.gameMode = allowed[0]!;
    }
    // The seats follow the map: those beyond its players go, which the taken seats must allow.
    const seats = next.map.sha256 !== this.map.sha256 ? seatsForMap(this.seats, next.map.players) : this.seats;
    const changed =
      next.name !== this.name ||
      next.password !== this.password ||
      next.gameMode !== this.gameMode ||
      next.map.sha256 !== this.map.sha256 ||
      JSON.stringify(next.options) !== JSON.stringify(this.options);
    Object.assign(this, { name: next.name, options: next.options, gameMode: next.gameMode, password: next.password });
    if (next.map.sha256 !== this.map.sha256) {
      this.map = next.map;
      this.mapStatus = {};
      this.seats = seats;
    }
    if (changed) this.raiseRevision();
    this.broadcastState();
    this.hooks.changed(this);
  }

  private seatAt(value: unknown): Seat {
    if (!isInt(value, 0, this.seats.length - 1)) throw new Refusal(RoomCode.invalidSlot);
    return this.seats[value]!;
  }

  private changeSeat(member: Member, p: Record<string, unknown>): void {
    this.requireOpen();
    const seat = this.seatAt(p.slot);
    const own = seat.kind === 'human' && seat.user_id === member.userId;
    if (!own && !(seat.kind === 'ai' && member.userId === this.hostId)) throw new Refusal(RoomCode.forbidden);
    const fields = ['country', 'color', 'team', 'start', 'difficulty'].filter((f) => p[f] !== undefined);
    if (fields.length !== 1) throw new Refusal(RoomCode.invalidRequest);
    const field = fields[0] as 'country' | 'color' | 'team' | 'start' | 'difficulty';
    const value = p[field];
    const others = this.seats.filter((s) => s !== seat && (s.kind === 'human' || s.kind === 'ai'));
    const gameMode = modeById(this.gameMode);
    switch (field) {
      case 'country':
        if (!isInt(value, -1, 9)) throw new Refusal(RoomCode.invalidSlot);
        if (gameMode.coop && this.map.coop_players.length > 0 && value !== -1 && !this.map.coop_players.includes(value)) throw new Refusal(RoomCode.invalidSlot);
        break;
      case 'color':
        if (!isInt(value, -1, 7)) throw new Refusal(RoomCode.invalidSlot);
        if (value !== -1 && others.length < 8 && others.some((s) => s.color === value)) throw new Refusal(RoomCode.colorTaken);
        break;
      case 'team':
        if (!isInt(value, -1, 29) || (value !== -1 && !gameMode.allies)) throw new Refusal(RoomCode.invalidSlot);
        break;
      case 'start': {
        const starts = this.map.players - (gameMode.coop ? this.map.coop_ais : 0);
        if (!isInt(value, -2, starts - 1) || value === -1) throw new Refusal(RoomCode.invalidSlot);
        if (value !== -2 && others.some((s) => s.start === value)) throw new Refusal(RoomCode.startTaken);
        break;
      }
      case 'difficulty':
        if (seat.kind !== 'ai' || !isInt(value, 0, 2)) throw new Refusal(RoomCode.invalidSlot);
        break;
    }
    if (seat[field] !== value) {
      seat[field] = value as number;
      this.raiseRevision();
    }
    this.broadcastState();
  }

  private configureSeat(member: Member, p: Record<string, unknown>): void {
    this.requireHost(member);
    this.requireOpen();
    const index = p.slot;
    const seat = this.seatAt(index);
    if (seat.kind === 'human') throw new Refusal(RoomCode.invalidSlot);
    const difficulty = p.difficulty ?? 1;
    if (p.kind === 'ai') {
      if (!isInt(difficulty, 0, 2)) throw new Refusal(RoomCode.invalidSlot);
      const gameMode = modeById(this.gameMode);
      if (!gameMode.ai) throw new Refusal(RoomCode.invalidMode);
      this.seats[index as number] = { kind: 'ai', country: -1, color: -1, team: -1, start: -2, difficulty };
    } else if (p.kind === 'open' || p.kind === 'closed') {
      this.seats[index as number] = emptySeat(p.kind);
    } else {
      throw new Refusal(RoomCode.invalidSlot);
    }
    if (JSON.stringify(seat) !== JSON.stringify(this.seats[index as number])) this.raiseRevision();
    this.broadcastState();
    this.hooks.changed(this);
  }

  private takeSeat(member: Member, p: Record<string, unknown>): void {
    this.requireOpen();
    const index = p.slot;
    const seat = this.seatAt(index);
    if (seat.kind === 'human' && seat.user_id === member.userId) return this.broadcastState();
    if (seat.kind !== 'open') throw new Refusal(RoomCode.invalidSlot);
    const previous = this.seats.findIndex((s) => s.kind === 'human' && s.user_id === member.userId);
    const moved: Seat = previous >= 0 ? { ...this.seats[previous]!, start: -2 } : { kind: 'human', user_id: member.userId, name: member.name, country: -1, color: -1, team: -1, start: -2 };
    if (previous >= 0) this.seats[previous] = emptySeat('open');
    this.seats[index as number] = moved;
    member.spectator = false;
    this.raiseRevision();
    this.broadcastState();
    this.hooks.changed(this);
  }

  private spectate(member: Member): void {
    this.requireOpen();
    if (!member.spectator) {
      if (this.spectatorCount() >= this.hooks.timings().maxSpectators) throw new Refusal(RoomCode.spectatorsFull);
      const seat = this.seats.findIndex((s) => s.kind === 'human' && s.user_id === member.userId);
      if (seat >= 0) this.seats[seat] = emptySeat('open');
      member.spectator = true;
      this.raiseRevision();
    }
    this.broadcastState();
    this.hooks.changed(this);
  }

  private setReady(member: Member, p: Record<string, unknown>): void {
    if (this.phase !== 'open') throw new Refusal(RoomCode.locked);
    if (typeof p.ready !== 'boolean') throw new Refusal(RoomCode.invalidRequest);
    if (p.ready) {
      if (p.revision !== this.revision) throw new Refusal(RoomCode.staleRevision);
      if (p.build !== this.build) throw new Refusal(RoomCode.buildMismatch);
      if (p.map_sha256 !== this.map.sha256 || this.mapStatus[member.userId] !== 'installed') throw new Refusal(RoomCode.mapMismatch);
      this.ready[member.userId] = { revision: this.revision };
    } else {
      delete this.ready[member.userId];
    }
    this.broadcastState();
    if (this.mode === 'ranked' && this.everyPlayerReady()) this.beginGame();
  }

  /** Every seated player is connected and ready at the current revision. */
  private everyPlayerReady(): boolean {
    return this.seats
      .filter((s) => s.kind === 'human')
      .every((s) => this.members.get(s.user_id!)?.peer && this.ready[s.user_id!]?.revision === this.revision);
  }

  private kick(member: Member, p: Record<string, unknown>): void {
    this.requireHost(member);
    if (this.mode === 'ranked') throw new Refusal(RoomCode.forbidden);
    const target = typeof p.user_id === 'string' ? this.members.get(p.user_id) : undefined;
    if (!target || target === member) throw new Refusal(RoomCode.notInRoom);
    this.kicked.add(target.userId);
    target.peer?.send(Op.Kicked, {});
    this.remove(target);
    this.systemLine('kicked', target.name);
    this.broadcastState();
    this.hooks.changed(this);
  }

  private transfer(member: Member, p: Record<string, unknown>): void {
    this.requireHost(member);
    if (this.mode === 'ranked') throw new Refusal(RoomCode.forbidden);
    const target = typeof p.user_id === 'string' ? this.members.get(p.user_id) : undefined;
    if (!target?.peer) throw new Refusal(RoomCode.notInRoom);
    if (target !== member) {
      this.hostId = target.userId;
      delete this.ready[target.userId];
      this.systemLine('host_changed', target.name);
    }
    this.broadcastState();
    this.hooks.changed(this);
  }

  private start(member: Member, p: Record<string, unknown>): void {
    this.requireHost(member);
    if (this.mode === 'ranked') throw new Refusal(RoomCode.forbidden);
    const reasons = startBlockers({
      phase: this.phase,
      revision: this.revision,
      hostId: this.hostId,
      gameMode: this.gameMode,
      map: this.map,
      seats: this.seats,
      members: this.memberRecords(),
      ready: this.ready,
      buildMatches: p.build === this.build,
      mapInstalled: p.map_sha256 === this.map.sha256 && this.map.sha256 !== '',
    });
    if (reasons.length > 0) {
      member.peer?.send(Op.StartRejected, { reasons });
      return;
    }
    this.beginGame();
  }

  /** The host's accepted start, or a ranked room whose players are all ready. */
  private beginGame(): void {
    this.gameId = this.hooks.startGame(this);
    this.gameUnderWay = true;
    this.phase = 'connecting';
    this.systemLine('game_started', '');
    this.broadcastState();
    this.sendAll(Op.GameStarted, { game_id: this.gameId });
    this.hooks.changed(this);
    clearTimeout(this.acceptTimer);
    this.acceptTimer = setTimeout(() => this.setPhase('playing'), this.hooks.timings().acceptMs);
  }

  private say(member: Member, p: Record<string, unknown>): void {
    const text = typeof p.text === 'string' ? p.text.trim() : '';
    if (text === '' || Buffer.byteLength(text, 'utf8') > maxChatBytes) throw new Refusal(RoomCode.invalidChat);
    if (this.hooks.isMuted(member.userId)) throw new Refusal(RoomCode.muted);
    const line: ChatLine = { at: Date.now(), user_id: member.userId, name: member.name, text };
    this.keepLine(line);
    this.sendAll(Op.ChatMessage, line);
  }

  private recordLatency(member: Member, p: Record<string, unknown>): void {
    const latency = p.latency;
    if (typeof latency !== 'object' || latency === null || Array.isArray(latency)) throw new Refusal(RoomCode.invalidLatency);
    const entries = Object.entries(latency as Record<string, unknown>);
    if (entries.length === 0 || entries.some(([, ms]) => !isInt(ms, 0, 60000))) throw new Refusal(RoomCode.invalidLatency);
    this.latency[member.userId] = Object.fromEntries(entries) as Record<string, number>;
    this.broadcastState();
  }

  // ---- the game's course (from the game road and the test controls)

  setPhase(phase: Phase): void {
    if (phase === 'closed') return this.close();
    if (this.closed || this.phase === phase) return;
    clearTimeout(this.acceptTimer);
    this.phase = phase;
    if (phase === 'open') this.ready = {};
    this.broadcastState();
    this.hooks.changed(this);
  }

  /** The room's current game ends, once: its members hear of it and the room opens again. */
  endGame(status: 'finished' | 'aborted', code = '', message = ''): void {
    if (this.closed || !this.gameUnderWay) return;
    this.gameUnderWay = false;
    this.hooks.gameEnded(this, status);
    this.sendAll(Op.GameEnded, { game_id: this.gameId, status, code, message });
    if (status === 'aborted') this.systemLine('start_failed', code || message);
    // A ranked room plays its one game.
    if (this.mode === 'ranked') return this.close('game_over');
    this.setPhase('open');
  }

  // ---- what the room sends

  private systemLine(system: string, text: string): void {
    this.keepLine({ at: Date.now(), user_id: '', name: '', text, system });
  }

  private keepLine(line: ChatLine): void {
    this.chat.push(line);
    if (this.chat.length > chatLimit) this.chat.splice(0, this.chat.length - chatLimit);
  }

  private connectedMembers(): Member[] {
    return [...this.members.values()].filter((m) => m.peer !== null);
  }

  private spectatorCount(): number {
    return [...this.members.values()].filter((m) => m.spectator).length;
  }

  private participants(): number {
    return this.seats.filter((s) => s.kind === 'human' || s.kind === 'ai').length + this.spectatorCount();
  }

  private memberRecords() {
    return [...this.members.values()].map((m) => ({ user_id: m.userId, name: m.name, connected: m.peer !== null, spectator: m.spectator }));
  }

  state(): object {
    return {
      seq: this.seq,
      revision: this.revision,
      phase: this.phase,
      game_id: this.gameId,
      host_id: this.hostId,
      name: this.name,
      mode: this.mode,
      game_mode: this.gameMode,
      game_modes: modesOfMap(this.map),
      locked: this.password !== '',
      build: this.build,
      map: this.map,
      options: this.options,
      slots: this.seats,
      members: this.memberRecords(),
      ready: this.ready,
      map_status: this.mapStatus,
      chat: this.chat,
    };
  }

  /** The label of the room list. */
  label(): string {
    const host = this.members.get(this.hostId);
    return JSON.stringify({
      v: 1,
      name: this.name,
      map: this.map.sha256,
      map_name: this.map.name,
      game_mode: this.gameMode,
      host: host?.name ?? '',
      players: this.seats.filter((s) => s.kind === 'human' || s.kind === 'ai').length,
      max: this.seats.filter((s) => s.kind !== 'closed').length,
      phase: this.phase,
      mode: this.mode,
      locked: this.password !== '',
      build: this.build,
    });
  }

  presenceCount(): number {
    return this.connectedMembers().length;
  }

  private broadcastState(): void {
    this.seq++;
    this.sendAll(Op.State, this.state());
  }

  private sendAll(op: number, payload: object): void {
    for (const member of this.members.values()) member.peer?.send(op, payload);
  }
}

/** The seats of a room moved to a map of `players` starts: the taken seats (humans and AIs) in
 * their order, then the empty ones, cut to the map's players; a start the map lacks becomes
 * automatic. More taken seats than the map seats are refused. */
export function seatsForMap(seats: Seat[], players: number): Seat[] {
  const taken = seats.filter((s) => s.kind === 'human' || s.kind === 'ai');
  if (taken.length > players) throw new Refusal(RoomCode.invalidRoom);
  if (seats.length <= players) return seats.map((s) => (s.start >= players ? { ...s, start: -2 } : s));
  const kept = seats.slice(0, players);
  const moved = seats.slice(players).filter((s) => s.kind === 'human' || s.kind === 'ai');
  for (const seat of moved) {
    const free = kept.findIndex((s) => s.kind === 'open' || s.kind === 'closed');
    kept[free] = seat;
  }
  return kept.map((s) => (s.start >= players ? { ...s, start: -2 } : s));
}

function readOptions(value: unknown): RoomOptions {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Refusal(RoomCode.invalidOptions);
  const o = value as Record<string, unknown>;
  const valid =
    isInt(o.game_speed, 0, 6) &&
    typeof o.credits === 'number' &&
    creditChoices.includes(o.credits) &&
    isInt(o.unit_count, 0, 10) &&
    isInt(o.tech_level, 1, 10) &&
    isInt(o.coop_difficulty, 0, 2) &&
    optionToggles.every((key) => typeof o[key] === 'boolean');
  if (!valid) throw new Refusal(RoomCode.invalidOptions);
  const options: RoomOptions = { game_speed: o.game_speed as number, credits: o.credits as number, unit_count: o.unit_count as number, tech_level: o.tech_level as number, coop_difficulty: o.coop_difficulty as number };
  for (const key of optionToggles) options[key] = o[key] as boolean;
  return options;
}
