import { randomUUID } from 'node:crypto';
import type { Service, ServiceNode, SocketConnection } from '../host.js';
import { roomMapOf } from '../rooms/maps.js';
import type { MapRecord } from '../rooms/protocol.js';
import { modeById, modesOfMap } from '../rooms/rules.js';
import { RealtimeCode, RealtimeError } from '../socket/handlers.js';
import { formGroups, queueSizes, type PoolTicket } from './pool.js';

// The realtime matchmaker with the module's rules on top: tickets are taken on the ranked node
// only, paired by queue and build at each round, and every group gets a ranked room whose seats
// are kept for its players until the accept window closes.

export interface MatchmakerSettings {
  /** How long a ranked room waits for all its players to join. */
  acceptMs: number;
  /** The time between a new ticket and the pairing round that may match it. */
  intervalMs: number;
  /** Groups are announced without a room, as when the module cannot make one. */
  omitMatchId: boolean;
  /** The ranked node takes no tickets (matchmaking is down for maintenance). */
  draining: boolean;
}

export const defaultMatchmakerSettings = (): MatchmakerSettings => ({ acceptMs: 20000, intervalMs: 300, omitMatchId: false, draining: false });

/** The module's refusals of a ticket, as the page's error codes. */
export const MatchmakerCode = {
  invalidQueue: 'invalid_queue',
  unavailable: 'queue_unavailable',
  wrongNode: 'wrong_node',
  buildMismatch: 'build_mismatch',
} as const;

interface Ticket extends PoolTicket {
  connection: SocketConnection;
  strings: Record<string, string>;
  numbers: Record<string, number>;
}

const badInput = (message: string): RealtimeError => new RealtimeError(RealtimeCode.badInput, message);
const refusal = (code: string): RealtimeError => new RealtimeError(RealtimeCode.functionException, code);

function properties<T>(value: unknown, isValue: (v: unknown) => v is T): Record<string, T> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  return Object.fromEntries(Object.entries(value).filter(([, v]) => isValue(v))) as Record<string, T>;
}
const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isWhole = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v);

export class Matchmaker {
  settings = defaultMatchmakerSettings();
  private tickets: Ticket[] = [];
  private round: ReturnType<typeof setTimeout> | undefined;
  private readonly acceptTimers = new Set<ReturnType<typeof setTimeout>>();

  constructor(private readonly service: Service) {}

  add(connection: SocketConnection, body: unknown): object {
    const request = (body ?? {}) as Record<string, unknown>;
    // Counts are whole numbers; anything else is refused like a count out of range.
    const minCount = request.min_count;
    const maxCount = request.max_count;
    if (!isWhole(minCount) || minCount < 2) throw badInput('Invalid minimum count, must be >= 2');
    if (!isWhole(maxCount) || maxCount < minCount) throw badInput('Invalid maximum count, must be >= minimum count');
    if (typeof request.query !== 'string' || request.query === '') throw badInput('Invalid matchmaker query');
    const strings = properties(request.string_properties, isText);
    const numbers = properties(request.numeric_properties, isNumber);
    const queue = strings.queue ?? '';
    const build = strings.build ?? '';
    if (!(queue in queueSizes)) throw refusal(MatchmakerCode.invalidQueue);
    const rankedNode = this.service.config.ranked_node;
    if (rankedNode && rankedNode !== connection.node.name) throw refusal(MatchmakerCode.wrongNode);
    if (this.settings.draining) throw refusal(MatchmakerCode.unavailable);
    const allowed = this.service.config.allowed_builds ?? [];
    if (build === '' || (allowed.length > 0 && !allowed.includes(build))) throw refusal(MatchmakerCode.buildMismatch);
    const ticket: Ticket = { ticket: randomUUID(), userId: connection.caller.userId, queue, build, connection, strings, numbers };
    this.tickets.push(ticket);
    this.scheduleRound();
    return { matchmaker_ticket: { ticket: ticket.ticket } };
  }

  remove(connection: SocketConnection, body: unknown): void {
    const id = (body as { ticket?: unknown } | null)?.ticket;
    if (typeof id !== 'string' || id === '') throw badInput('Invalid matchmaker ticket');
    const before = this.tickets.length;
    this.tickets = this.tickets.filter((t) => !(t.ticket === id && t.connection.id === connection.id));
    if (this.tickets.length === before) throw badInput('Matchmaker ticket not found');
  }

  /** A ticket lives with its socket. */
  socketClosed(connectionId: string): void {
    this.tickets = this.tickets.filter((t) => t.connection.id !== connectionId);
  }

  waiting(): object[] {
    return this.tickets.map((t) => ({ ticket: t.ticket, user_id: t.userId, queue: t.queue, build: t.build, rating: t.numbers.rating ?? null, node: t.connection.node.name }));
  }

  reset(): void {
    clearTimeout(this.round);
    this.round = undefined;
    for (const timer of this.acceptTimers) clearTimeout(timer);
    this.acceptTimers.clear();
    this.tickets = [];
    this.settings = defaultMatchmakerSettings();
  }

  // ---- pairing rounds

  private scheduleRound(): void {
    this.round ??= setTimeout(() => {
      this.round = undefined;
      this.pairWaiting();
    }, this.settings.intervalMs);
  }

  private pairWaiting(): void {
    for (const node of this.service.nodes) {
      for (const group of formGroups(this.tickets.filter((t) => t.connection.node === node))) {
        this.tickets = this.tickets.filter((t) => !group.includes(t));
        this.announce(group, node);
      }
    }
  }

  private announce(group: Ticket[], node: ServiceNode): void {
    const matchId = this.settings.omitMatchId ? '' : this.rankedRoom(group, node);
    const userOf = (t: Ticket) => ({
      presence: { user_id: t.userId, session_id: t.connection.id, username: t.connection.caller.username, node: node.name },
      string_properties: t.strings,
      numeric_properties: t.numbers,
    });
    const users = group.map(userOf);
    const meeting = matchId ? { match_id: matchId } : { token: randomUUID() };
    for (const t of group) t.connection.send({ matchmaker_matched: { ticket: t.ticket, ...meeting, users, self: userOf(t) } });
  }

  /** A ranked room for the group, or an empty id when no map of the service seats it. */
  private rankedRoom(group: Ticket[], node: ServiceNode): string {
    const map = this.rankedMap(group.length);
    if (!map) return '';
    const gameMode = modesOfMap(map)[0]!;
    const teams = group.length > 2 && modeById(gameMode).allies;
    const reserved = group.map((t, i) => ({ userId: t.userId, name: t.connection.caller.username, team: teams ? i % 2 : -1 }));
    const room = this.service.rooms.create(node, { userId: reserved[0]!.userId, name: reserved[0]!.name }, {
      name: `Ranked ${group[0]!.queue}`,
      mode: 'ranked',
      gameMode,
      password: '',
      map,
      capacity: group.length,
      build: group[0]!.build,
      reserved,
      queue: group[0]!.queue,
    });
    const timer = setTimeout(() => {
      this.acceptTimers.delete(timer);
      if (!room.closed && reserved.some((player) => !room.members.has(player.userId))) room.close('match_declined');
    }, this.settings.acceptMs);
    this.acceptTimers.add(timer);
    return room.id;
  }

  /** The first official map of the service with a start for every player. */
  private rankedMap(players: number): MapRecord | null {
    for (const stored of this.service.maps.maps.values()) {
      if (!stored.official || stored.players < players) continue;
      const map = roomMapOf(this.service.maps, stored.sha256);
      if (map) return map;
    }
    return null;
  }
}
