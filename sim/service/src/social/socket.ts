import type { Service, SocketConnection, SocketHandlers } from '../host.js';
import { RealtimeCode, RealtimeError } from '../socket/handlers.js';
import { ChannelType, directChannelId, directUsers, roomChannelId } from './channels.js';
import { uuidPattern } from './ids.js';
import { notify } from './notify.js';
import { presenceOf } from './presence.js';

// The module's notice of a direct message to a user who is not in the conversation.
export const directMessageCode = 101;
// The server's notice that a user opened a direct conversation with one who is not in it.
export const directOpenedCode = -1;

function fields(body: unknown): Record<string, unknown> {
  return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
}

function idList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
}

function isJsonObjectText(text: unknown): text is string {
  if (typeof text !== 'string') return false;
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed);
  } catch {
    return false;
  }
}

function joinDirect(service: Service, connection: SocketConnection, target: string) {
  const me = connection.caller.userId;
  if (!uuidPattern.test(target) || !service.accounts.get(target)) throw new RealtimeError(RealtimeCode.badInput, 'User ID not found');
  if (target === me) throw new RealtimeError(RealtimeCode.badInput, 'Cannot open a direct channel with self');
  if (service.social.graph.hasBlocked(target, me)) throw new RealtimeError(RealtimeCode.badInput, 'Cannot open a direct channel with this user');
  return directChannelId(me, target);
}

export function registerSocialSocketHandlers(service: Service, handlers: SocketHandlers): void {
  const { social } = service;
  handlers.onOpen((connection) => social.presences.opened(connection));
  handlers.onStatus((connection) => social.presences.updated(connection, connection.status));
  handlers.onClose((connection) => {
    social.presences.closed(connection);
    social.channels.closed(connection);
  });

  handlers.register('status_follow', (connection, body) => {
    const { user_ids, usernames } = fields(body);
    const ids = idList(user_ids);
    for (const name of idList(usernames)) {
      const account = service.accounts.byUsername(name);
      if (account) ids.push(account.id);
    }
    const known = ids.filter((id) => uuidPattern.test(id) && service.accounts.get(id) && id !== connection.caller.userId);
    return { status: { presences: social.presences.follow(connection, known) } };
  });

  handlers.register('status_unfollow', (connection, body) => {
    social.presences.unfollow(connection, idList(fields(body).user_ids));
  });

  handlers.register('channel_join', (connection, body) => {
    const { target, type, persistence, hidden } = fields(body);
    if (typeof target !== 'string' || target === '') throw new RealtimeError(RealtimeCode.badInput, 'Invalid channel target');
    let channel: { id: string; one: string; two: string; room: string };
    if (type === ChannelType.room) {
      if (target.length > 64) throw new RealtimeError(RealtimeCode.badInput, 'Invalid channel target');
      channel = { id: roomChannelId(target), one: '', two: '', room: target };
    } else if (type === ChannelType.direct) {
      channel = { ...joinDirect(service, connection, target), room: '' };
    } else {
      throw new RealtimeError(RealtimeCode.badInput, 'Unrecognized channel type');
    }
    const other = type === ChannelType.direct ? target : '';
    const otherWasIn = other !== '' && social.channels.hasUser(other, channel.id);
    social.channels.join(connection, channel.id, { hidden: hidden === true, persistence: persistence !== false });
    if (other !== '' && !otherWasIn) {
      notify(service, other, {
        code: directOpenedCode,
        subject: `${connection.caller.username} wants to chat`,
        content: { username: connection.caller.username },
        senderId: connection.caller.userId,
        persistent: true,
      });
    }
    return {
      channel: {
        id: channel.id,
        presences: social.channels.visibleMembers(channel.id).filter((c) => c !== connection).map((c) => presenceOf(c, '')),
        self: presenceOf(connection, ''),
        room_name: channel.room,
        group_id: '',
        user_id_one: channel.one,
        user_id_two: channel.two,
      },
    };
  });

  handlers.register('channel_leave', (connection, body) => {
    const id = fields(body).channel_id;
    if (typeof id === 'string') social.channels.leave(connection, id);
  });

  handlers.register('channel_message_send', (connection, body) => {
    const { channel_id: channelId, content } = fields(body);
    const membership = typeof channelId === 'string' ? social.channels.membership(connection, channelId) : undefined;
    if (typeof channelId !== 'string' || !membership) {
      throw new RealtimeError(RealtimeCode.badInput, 'Must join channel before sending messages');
    }
    if (!isJsonObjectText(content)) throw new RealtimeError(RealtimeCode.badInput, 'Message content must be a valid JSON object');
    if (social.muted.has(connection.caller.userId)) throw new RealtimeError(RealtimeCode.runtimeException, 'muted');
    const users = directUsers(channelId);
    const room = channelId.startsWith('2...') ? channelId.slice(4) : '';
    const persistent = users !== null || membership.persistence;
    const message = social.channels.send(connection, channelId, content, persistent, { room, one: users?.[0] ?? '', two: users?.[1] ?? '' });
    const other = users?.find((id) => id !== connection.caller.userId);
    if (other && !social.channels.hasUser(other, channelId)) {
      const text = (JSON.parse(content) as { text?: unknown }).text;
      notify(service, other, {
        code: directMessageCode,
        subject: `Message from ${connection.caller.username}`,
        content: { username: connection.caller.username, text: typeof text === 'string' ? text : '' },
        senderId: connection.caller.userId,
      });
    }
    const { content: _content, sender_id: _sender, ...ack } = message;
    return { channel_message_ack: ack };
  });
}
