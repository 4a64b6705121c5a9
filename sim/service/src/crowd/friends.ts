import type { Account } from '../accounts/store.js';
import type { Service } from '../host.js';
import { ChannelType, directChannelId, roomChannelId } from '../social/channels.js';
import type { CrowdAccounts } from './members.js';
import { Pacer } from './pacer.js';
import { SeededRandom } from './random.js';
import { CrowdSocket } from './socket.js';

// A crowd member with a realtime socket while the crowd is on.
interface Member {
  account: Account;
  socket: CrowdSocket | null;
  // The member's messages in the order they were made; each waits for the one before.
  queue: Promise<void>;
  // The channels the member has joined.
  joined: Set<string>;
}

const speakerCount = 8;
const chatWords = ['gg', 'anyone up for a 2v2', 'need one more', 'rush incoming', 'nice map', 'who hosts', 'brb', 'lag?', 'again?', 'glhf'];

// The crowd's social side: friends of one user whose sockets come online, change their status,
// go offline and write direct messages, and speakers in a public chat channel. Everything goes
// through real sockets of the first node, the way the players' launchers do it.
export class CrowdSocial {
  private user: Account | null = null;
  private readonly friends: Member[] = [];
  private readonly speakers: Member[] = [];
  private readonly pacers = { presence: null as Pacer | null, messages: null as Pacer | null, chat: null as Pacer | null };
  private random = new SeededRandom(1);

  constructor(
    private readonly service: Service,
    private readonly accounts: CrowdAccounts,
  ) {}

  /** Makes `count` new crowd accounts mutual friends of the user, as if befriended earlier. */
  befriend(user: Account, count: number): Account[] {
    this.user = user;
    const made: Account[] = [];
    for (let i = 0; i < count; i++) {
      const account = this.accounts.create('f');
      this.service.social.graph.add(account.id, user.id);
      this.service.social.graph.add(user.id, account.id);
      this.friends.push({ account, socket: null, queue: Promise.resolve(), joined: new Set() });
      made.push(account);
    }
    return made;
  }

  /**
   * Brings every friend online (a socket that appears online), then changes a random friend's
   * status `rate` times a second for `seconds` seconds: online, in one of `rooms`, in a game, or
   * appearing offline.
   */
  async startPresence(rate: number, seconds: number, seed: number, rooms: () => string[]): Promise<number> {
    await this.connect(this.friends, true);
    this.pacers.presence?.stop();
    this.random = new SeededRandom(seed);
    const total = Math.round(rate * seconds);
    this.pacers.presence = new Pacer(rate, total, () => {
      const friend = this.random.pick(this.friends);
      if (friend) this.send(friend, { status_update: this.nextStatus(rooms()) });
    });
    return total;
  }

  /** `count` direct messages to the user from random friends, `rate` a second. */
  async startMessages(count: number, rate: number, seed: number): Promise<void> {
    const user = this.user;
    if (!user) return;
    await this.connect(this.friends, true);
    this.pacers.messages?.stop();
    const random = new SeededRandom(seed);
    this.pacers.messages = new Pacer(rate, count, (index) => {
      const friend = random.pick(this.friends)!;
      const channel = directChannelId(friend.account.id, user.id).id;
      this.say(friend, channel, { target: user.id, type: ChannelType.direct, persistence: true, hidden: false }, `message ${index + 1}: ${random.pick(chatWords)}`);
    });
  }

  /** `count` lines in the public chat channel `name`, `rate` a second, from a few speakers. */
  async startChat(count: number, rate: number, name: string, seed: number): Promise<void> {
    while (this.speakers.length < speakerCount) {
      this.speakers.push({ account: this.accounts.create('s'), socket: null, queue: Promise.resolve(), joined: new Set() });
    }
    await this.connect(this.speakers, false);
    this.pacers.chat?.stop();
    const random = new SeededRandom(seed);
    this.pacers.chat = new Pacer(rate, count, (index) => {
      const speaker = random.pick(this.speakers)!;
      this.say(speaker, roomChannelId(name), { target: name, type: ChannelType.room, persistence: false, hidden: false }, `${random.pick(chatWords)} (${index + 1})`);
    });
  }

  progress(): Record<string, unknown> {
    return {
      friends: this.friends.length,
      friends_online: this.friends.filter((f) => f.socket?.open).length,
      presence_changes: this.pacers.presence?.count ?? 0,
      messages: this.pacers.messages?.count ?? 0,
      chat_lines: this.pacers.chat?.count ?? 0,
      social_running: Object.values(this.pacers).some((pacer) => pacer?.running ?? false),
    };
  }

  /** Stops the crowd and closes its sockets: the friends' presences leave, the friendships stay. */
  async end(): Promise<void> {
    for (const pacer of Object.values(this.pacers)) pacer?.stop();
    const members = [...this.friends, ...this.speakers];
    await Promise.all(members.map((member) => member.queue));
    await Promise.all(members.map(async (member) => {
      const socket = member.socket;
      member.socket = null;
      member.joined.clear();
      await socket?.close();
    }));
  }

  /** Forgets the crowd (after the service's reset, which closed the sockets). */
  forget(): void {
    for (const pacer of Object.values(this.pacers)) pacer?.stop();
    this.pacers.presence = this.pacers.messages = this.pacers.chat = null;
    for (const member of [...this.friends, ...this.speakers]) void member.socket?.close();
    this.friends.length = 0;
    this.speakers.length = 0;
    this.user = null;
  }

  private async connect(members: Member[], online: boolean): Promise<void> {
    const url = this.service.nodes[0]!.url;
    await Promise.all(
      members.map(async (member) => {
        if (member.socket?.open) return;
        member.joined.clear();
        member.socket = await CrowdSocket.open(url, this.accounts.token(member.account), online);
      }),
    );
  }

  private nextStatus(rooms: string[]): { status?: string } {
    const roll = this.random.next();
    const room = this.random.pick(rooms);
    if (roll < 0.25) return {};
    if (roll < 0.5 && room) return { status: JSON.stringify({ state: 'room', room }) };
    if (roll < 0.65 && room) return { status: JSON.stringify({ state: 'in_game', room }) };
    return { status: JSON.stringify({ state: 'online' }) };
  }

  private send(member: Member, envelope: object): void {
    member.queue = member.queue.then(() => member.socket?.send(envelope));
  }

  // Joins the channel once (waiting for the service's answer), then writes the text to it.
  private say(member: Member, channelId: string, join: object, text: string): void {
    member.queue = member.queue
      .then(async () => {
        const socket = member.socket;
        if (!socket) return;
        if (!member.joined.has(channelId)) {
          await socket.request({ channel_join: join });
          member.joined.add(channelId);
        }
        socket.send({ channel_message_send: { channel_id: channelId, content: JSON.stringify({ text }) } });
      })
      .catch(() => undefined);
  }
}
