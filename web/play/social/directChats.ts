// The direct-conversation members of the `social` store: the conversations with their lines,
// unread counts and what counts as unread.
import { ref } from 'vue'
import type { ChannelMessage, Session, Socket } from '@heroiclabs/nakama-js'
import { gameClient } from '../../net/endpoint'
import { codeError, toErrorCode } from '../../net/errors'
import type { DirectChat, DirectLine } from './socialTypes'

/** Opening a conversation shows this many of its newest messages. */
export const directHistoryLimit = 50
/** A conversation keeps this many of its newest lines while it stays open: the other user
 * decides how many arrive, and the page's life may be long. */
export const directLineLimit = 200
/** Nakama's channel type of a direct conversation. */
const directChannel = 2

/** A message as the socket or the history listing gives it. */
type Message = Pick<ChannelMessage, 'message_id' | 'sender_id' | 'username' | 'create_time' | 'channel_id'> & {
  content?: unknown
  code?: number
  user_id_one?: string
  user_id_two?: string
}

export interface DirectHost {
  myId: () => string
  session: () => Promise<Session>
  socket: () => Promise<Socket>
  isBlocked: (userId: string) => boolean
  /** Remembers the name a user wrote under. */
  learn: (userId: string, name: string) => void
  /** Tells the user about a new message (toast and alert). */
  announce: (from: string, text: string) => void
}

function timeOf(text: string | undefined): number {
  const at = text ? Date.parse(text) : Number.NaN
  return Number.isNaN(at) ? Date.now() : at
}

function textOf(content: unknown): string {
  const text = (content as { text?: unknown } | null | undefined)?.text
  return typeof text === 'string' ? text : ''
}

async function channelFailure(error: unknown): Promise<Error> {
  const code = await toErrorCode(error)
  return codeError(code === 'request_failed' ? 'channel_unavailable' : code)
}

export function useDirectChats(host: DirectHost) {
  const directs = ref<Record<string, DirectChat>>({})
  const unread = ref<Record<string, number>>({})
  const activeChat = ref('')
  /** Per user, the time up to which their messages are seen or counted. */
  const seenUntil = new Map<string, number>()
  /** Messages already counted or seen, by id. */
  const countedIds = new Set<string>()
  const joining = new Map<string, Promise<string>>()
  /** Whose conversation each joined channel is: a message finds its conversation at once. */
  const owners = new Map<string, string>()

  function lineOf(message: Message): DirectLine {
    return {
      id: message.message_id ?? '',
      at: timeOf(message.create_time),
      from: message.username ?? '',
      mine: message.sender_id === host.myId(),
      text: textOf(message.content),
    }
  }

  function chatOf(userId: string): DirectChat {
    return (directs.value[userId] ??= { lines: [] })
  }

  function markSeen(userId: string, at: number): void {
    seenUntil.set(userId, Math.max(seenUntil.get(userId) ?? 0, at))
  }

  function history(channelId: string): Promise<Message[]> {
    return host.session().then(async (session) => {
      const listed = await gameClient.listChannelMessages(session, channelId, directHistoryLimit, false)
      return (listed.messages ?? []) as Message[]
    })
  }

  async function join(userId: string, hidden: boolean): Promise<string> {
    const socket = await host.socket()
    try {
      const channel = await socket.joinChat(userId, directChannel, true, hidden)
      const chat = chatOf(userId)
      if (chat.channelId) owners.delete(chat.channelId)
      chat.channelId = channel.id
      owners.set(channel.id, userId)
      return channel.id
    } catch (error) {
      throw await channelFailure(error)
    }
  }

  /** Opens the conversation on screen: joined visibly, its newest messages loaded, nothing unread. */
  async function openDirect(userId: string): Promise<string> {
    const channelId = await join(userId, false)
    unread.value[userId] = 0
    const messages = await history(channelId)
    const lines = messages.map(lineOf).reverse()
    chatOf(userId).lines = lines
    for (const message of messages) if (message.message_id) countedIds.add(message.message_id)
    markSeen(userId, lines.at(-1)?.at ?? 0)
    return channelId
  }

  /** Joins a conversation without showing the other user a join; its lines stay as they are. */
  function joinInBackground(userId: string): Promise<string> {
    const known = directs.value[userId]?.channelId
    if (known) return Promise.resolve(known)
    let pending = joining.get(userId)
    if (!pending) {
      pending = join(userId, true).finally(() => joining.delete(userId))
      joining.set(userId, pending)
    }
    return pending
  }

  async function sendDirect(userId: string, text: string): Promise<void> {
    const channelId = directs.value[userId]?.channelId ?? (await openDirect(userId))
    const socket = await host.socket()
    await socket.writeChatMessage(channelId, { text })
  }

  /** Counts `n` new messages of a user (the newest text announced), unless the conversation is on
   * screen or the user is blocked. */
  function count(userId: string, name: string, text: string, at: number, n = 1): void {
    host.learn(userId, name)
    markSeen(userId, at)
    if (activeChat.value === userId || host.isBlocked(userId)) return
    unread.value[userId] = (unread.value[userId] ?? 0) + n
    host.announce(name, text)
  }

  function onChannelMessage(message: Message): void {
    const sender = message.sender_id ?? ''
    const mine = sender === host.myId()
    const owner = owners.get(message.channel_id ?? '')
    const id = message.message_id ?? ''
    const fresh = id === '' || !countedIds.has(id)
    if (id) countedIds.add(id)
    if (owner !== undefined) {
      const lines = directs.value[owner]!.lines
      if (!id || !lines.some((line) => line.id === id)) lines.push(lineOf(message))
      if (lines.length > directLineLimit) lines.splice(0, lines.length - directLineLimit)
    } else if ((message.code ?? 0) !== 0 || !message.user_id_one || !message.user_id_two) {
      return
    }
    if (!mine && sender && fresh) count(sender, message.username ?? '', textOf(message.content), timeOf(message.create_time))
  }

  /** The module's notice of a direct message (no line is stored). */
  function onMessageNotice(sender: string, name: string, text: string, at: number): void {
    count(sender, name, text, at)
  }

  /** The server's hint that a user opened the conversation: join it in the background, read its
   * newest messages and count the user's messages newer than the last one seen (the user's own
   * reply marks everything before it as seen). */
  async function onOpenedHint(sender: string, name: string): Promise<void> {
    if (activeChat.value === sender || host.isBlocked(sender)) return
    host.learn(sender, name)
    const channelId = await joinInBackground(sender)
    const messages = await history(channelId)
    const ownLast = Math.max(0, ...messages.filter((m) => m.sender_id === host.myId()).map((m) => timeOf(m.create_time)))
    const since = Math.max(seenUntil.get(sender) ?? 0, ownLast)
    const fresh = messages.filter((m) => m.sender_id === sender && timeOf(m.create_time) > since && !countedIds.has(m.message_id ?? ''))
    if (fresh.length === 0) return
    for (const message of fresh) if (message.message_id) countedIds.add(message.message_id)
    const newest = fresh.reduce((a, b) => (timeOf(b.create_time) > timeOf(a.create_time) ? b : a))
    count(sender, newest.username || name, textOf(newest.content), timeOf(newest.create_time), fresh.length)
  }

  /** After a reconnect every conversation joins its channel again. */
  function rejoinAll(): void {
    owners.clear()
    for (const [userId, chat] of Object.entries(directs.value)) {
      chat.channelId = undefined
      void joinInBackground(userId).catch(() => undefined)
    }
  }

  function reset(): void {
    directs.value = {}
    unread.value = {}
    activeChat.value = ''
    seenUntil.clear()
    countedIds.clear()
    owners.clear()
  }

  return { directs, unread, activeChat, openDirect, sendDirect, joinInBackground, onChannelMessage, onMessageNotice, onOpenedHint, rejoinAll, reset }
}
