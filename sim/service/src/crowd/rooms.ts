import { randomUUID } from 'node:crypto';
import type { Account } from '../accounts/store.js';
import type { Service } from '../host.js';
import type { MapRecord } from '../rooms/protocol.js';
import type { Room, RoomPeer } from '../rooms/room.js';
import { modesOfMap } from '../rooms/rules.js';
import type { CrowdAccounts } from './members.js';
import { Pacer } from './pacer.js';
import { SeededRandom } from './random.js';

const nameWords = ['Tank', 'Rush', 'Naval', 'Allied', 'Soviet', 'Psychic', 'Harbor', 'Desert', 'Winter', 'Bridge', 'Island', 'Urban'];
const guestPoolSize = 48;

// A room of the crowd: its place in the crowd (a close leaves the place empty until a re-open)
// and the room now in it.
interface Place {
  room: Room | null;
  host: Account;
}

export interface RoomSeed {
  count: number;
  build: string;
  seed: number;
}

// The crowd's rooms: made through the room registry like any room, hosted by crowd accounts whose
// peers take no messages, and changed the ways real rooms change (players come and go, games start
// and end, rooms close and others open), so every change reaches the list's stream and the listings
// through the room's own label.
export class CrowdRooms {
  private readonly places: Place[] = [];
  private readonly guests: Account[] = [];
  private stream: Pacer | null = null;
  private build = '';
  private random = new SeededRandom(1);
  // Every room's last label, to count the updates the stream carries.
  private readonly labels = new Map<string, string>();
  private announcements = 0;

  constructor(
    private readonly service: Service,
    private readonly accounts: CrowdAccounts,
  ) {
    service.rooms.watchers.push((room) => this.observe(room));
  }

  /** Opens `count` more rooms on the first node; answers their ids. */
  seed({ count, build, seed }: RoomSeed): string[] {
    const maps = this.maps();
    if (maps.length === 0) return [];
    this.build = build;
    this.random = new SeededRandom(seed);
    const opened: string[] = [];
    for (let i = 0; i < count; i++) {
      const place: Place = { room: null, host: this.accounts.create('h') };
      this.places.push(place);
      opened.push(this.open(place, maps).id);
    }
    return opened;
  }

  /** Sends `rate` label changes a second for `seconds` seconds to the list's watchers. */
  startStream(rate: number, seconds: number, seed: number): number {
    this.stream?.stop();
    this.random = new SeededRandom(seed);
    const total = Math.round(rate * seconds);
    this.stream = new Pacer(rate, total, () => {
      const before = this.announcements;
      this.change();
      return this.announcements - before;
    });
    return total;
  }

  /** The ids of the crowd's rooms that are open now. */
  openIds(): string[] {
    return this.places.flatMap((place) => (place.room && !place.room.closed ? [place.room.id] : []));
  }

  progress(): { rooms: number; updates: number; streaming: boolean } {
    return { rooms: this.openIds().length, updates: this.stream?.count ?? 0, streaming: this.stream?.running ?? false };
  }

  /** Stops the changes and closes every room of the crowd. */
  end(): void {
    this.stream?.stop();
    this.stream = null;
    for (const place of this.places) place.room?.close();
    this.places.length = 0;
  }

  /** Forgets the crowd without touching the rooms (the service's reset closes them). */
  forget(): void {
    this.stream?.stop();
    this.stream = null;
    this.places.length = 0;
    this.guests.length = 0;
    this.labels.clear();
  }

  private maps(): MapRecord[] {
    return [...this.service.maps.maps.keys()].flatMap((sha256) => {
      const map = this.service.rooms.findMap(sha256);
      return map && map.players >= 2 ? [map] : [];
    });
  }

  // Counts the updates that the room list's stream sends: a new label, or a close.
  private observe(room: Room): void {
    if (room.closed) {
      if (this.labels.delete(room.id)) this.announcements++;
      return;
    }
    const label = room.label();
    if (this.labels.get(room.id) === label) return;
    this.labels.set(room.id, label);
    this.announcements++;
  }

  private open(place: Place, maps: MapRecord[], withGuests = true): Room {
    const map = this.random.pick(maps)!;
    const name = `${this.random.pick(nameWords)} ${this.random.pick(nameWords)} ${this.places.indexOf(place) + 1}`;
    const locked = this.random.next() < 0.1;
    const setup = {
      name,
      mode: this.random.next() < 0.5 ? 'normal' : 'custom',
      gameMode: this.random.pick(modesOfMap(map))!,
      password: locked ? 'crowd' : '',
      map,
      capacity: 2 + this.random.below(map.players - 1),
      build: this.build,
    };
    const room = this.service.rooms.create(this.service.nodes[0]!, { userId: place.host.id, name: place.host.username }, setup);
    place.room = room;
    this.enter(room, place.host);
    const guests = withGuests ? this.random.below(setup.capacity) : 0;
    for (let i = 0; i < guests; i++) this.addGuest(room);
    return room;
  }

  // One change of a random crowd room, each sending one stream update: an empty place re-opens;
  // else the room closes (1 in 20), its game starts or ends (1 in 10), or a player comes or goes.
  private change(): void {
    const place = this.random.pick(this.places);
    if (!place) return;
    const room = place.room;
    if (!room || room.closed) {
      const maps = this.maps();
      if (maps.length > 0) this.open(place, maps, false);
      return;
    }
    const roll = this.random.next();
    if (roll < 0.05) {
      room.close();
      return;
    }
    if (roll < 0.15 || room.phase !== 'open') {
      room.setPhase(room.phase === 'open' ? 'playing' : 'open');
      return;
    }
    const guests = [...room.members.keys()].filter((id) => id !== room.hostId);
    const seatFree = room.seats.some((seat) => seat.kind === 'open');
    if (seatFree && (guests.length === 0 || this.random.next() < 0.5)) this.addGuest(room);
    else if (guests.length > 0) room.leave(this.random.pick(guests)!);
    else room.setPhase('playing');
  }

  private addGuest(room: Room): void {
    if (this.guests.length < guestPoolSize) this.guests.push(this.accounts.create('g'));
    const free = this.guests.filter((guest) => !room.members.has(guest.id));
    const guest = this.random.pick(free);
    if (guest && room.seats.some((seat) => seat.kind === 'open')) this.enter(room, guest);
  }

  private enter(room: Room, account: Account): void {
    const peer: RoomPeer = { userId: account.id, sessionId: randomUUID(), send: () => undefined };
    room.join(peer, account.username, { build: room.build, password: room.password });
  }
}
