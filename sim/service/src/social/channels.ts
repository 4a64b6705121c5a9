import { randomUUID } from 'node:crypto';
import type { SocketPeer } from '../socket/peer.js';
import { isRecord, isString, takeEach } from '../state/shape.js';

export const ChannelType = { room: 1, direct: 2, group: 3 } as const;

// A channel message as the socket and the history listing send it (content as JSON text).
export interface ChannelMessage {
  channel_id: string;
  message_id: string;
  code: number;
  sender_id: string;
  username: string;
  content: string;
  create_time: string;
  update_time: string;
  persistent: boolean;
  room_name: string;
  group_id: string;
  user_id_one: string;
  user_id_two: string;
}

const messageTexts = ['channel_id', 'message_id', 'sender_id', 'username', 'content', 'create_time', 'update_time', 'room_name', 'group_id', 'user_id_one', 'user_id_two'] as const;

const isMessage = (value: unknown): value is ChannelMessage =>
  isRecord(value) && messageTexts.every((key) => isString(value[key])) && typeof value.code === 'number' && typeof value.persistent === 'boolean';

export const roomChannelId = (name: string): string => `2...${name}`;

export function directChannelId(a: string, b: string): { id: string; one: string; two: string } {
  const [one, two] = [a, b].sort() as [string, string];
  return { id: `4.${one}.${two}.`, one, two };
}

// The two users of a direct channel id, or null for another kind of channel.
export function directUsers(channelId: string): [string, string] | null {
  const match = /^4\.([^.]+)\.([^.]+)\.$/.exec(channelId);
  return match ? [match[1]!, match[2]!] : null;
}

// How a socket joined a channel: hidden from the other members, keeping messages.
export interface Membership {
  hidden: boolean;
  persistence: boolean;
}

// Who is in which channel (hidden or not) and the stored messages of persistent channels.
export class Channels {
  private readonly members = new Map<string, Map<SocketPeer, Membership>>();
  private readonly history = new Map<string, ChannelMessage[]>();
  // Counts the changes, so that the state folder writes the part only after one.
  private changes = 0;

  join(connection: SocketPeer, channelId: string, membership: Membership): void {
    let inside = this.members.get(channelId);
    if (!inside) this.members.set(channelId, (inside = new Map()));
    inside.set(connection, membership);
  }

  membership(connection: SocketPeer, channelId: string): Membership | undefined {
    return this.members.get(channelId)?.get(connection);
  }

  leave(connection: SocketPeer, channelId: string): void {
    this.members.get(channelId)?.delete(connection);
  }

  closed(connection: SocketPeer): void {
    for (const inside of this.members.values()) inside.delete(connection);
  }

  // Whether any socket of the user is in the channel, hidden or not.
  hasUser(userId: string, channelId: string): boolean {
    return [...(this.members.get(channelId)?.keys() ?? [])].some((c) => c.caller.userId === userId);
  }

  visibleMembers(channelId: string): SocketPeer[] {
    return [...(this.members.get(channelId)?.entries() ?? [])].filter(([, m]) => !m.hidden).map(([c]) => c);
  }

  // Sends a message to every socket in the channel, the sender's included, and keeps it when asked.
  send(connection: SocketPeer, channelId: string, content: string, persistent: boolean, names: { room: string; one: string; two: string }): ChannelMessage {
    const now = new Date().toISOString();
    const message: ChannelMessage = {
      channel_id: channelId,
      message_id: randomUUID(),
      code: 0,
      sender_id: connection.caller.userId,
      username: connection.caller.username,
      content,
      create_time: now,
      update_time: now,
      persistent,
      room_name: names.room,
      group_id: '',
      user_id_one: names.one,
      user_id_two: names.two,
    };
    if (persistent) {
      this.changes++;
      let stored = this.history.get(channelId);
      if (!stored) this.history.set(channelId, (stored = []));
      stored.push(message);
    }
    for (const member of this.members.get(channelId)?.keys() ?? []) member.send({ channel_message: message });
    return message;
  }

  get version(): number {
    return this.changes;
  }

  // Stored messages oldest first.
  stored(channelId: string): ChannelMessage[] {
    return this.history.get(channelId) ?? [];
  }

  clear(): void {
    this.changes++;
    this.members.clear();
    this.history.clear();
  }

  // The stored messages as plain data, for the state folder (who is in a channel is not kept).
  save(): unknown {
    return [...this.history];
  }

  // The stored messages of the state folder in place of these; answers how many did not read.
  restore(saved: unknown): number {
    this.changes++;
    if (!Array.isArray(saved)) throw new Error('not a list of channels');
    this.history.clear();
    // A channel that does not read counts once; in one that does, each message that does not.
    let droppedMessages = 0;
    const droppedChannels = takeEach(saved, (pair) => {
      if (!Array.isArray(pair) || pair.length !== 2 || !isString(pair[0]) || !Array.isArray(pair[1])) return false;
      const messages = (pair[1] as unknown[]).filter(isMessage);
      droppedMessages += pair[1].length - messages.length;
      if (messages.length > 0) this.history.set(pair[0], messages);
      return true;
    });
    return droppedChannels + droppedMessages;
  }
}

