// The direct-conversation members of the `social` store: the conversations with their lines,
// unread counts and what counts as unread.
import { ref, watch } from 'vue'
import type { ChannelMessage, Session, Socket } from '@heroiclabs/nakama-js'
import { gameClient } from '../../net/endpoint'
import { codeError, toErrorCode } from '../../net/errors'
import type { DirectChat, DirectLine } from './socialTypes'
import { textQueues } from './textQueues'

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

/** The held lines with the new ones among them, one line per message id, in time order. */
function mergeLines(held: readonly DirectLine[], incoming: readonly DirectLine[]): DirectLine[] {
  const ids = new Set(held.map((line) => line.id).filter(Boolean))
  const added = incoming.filter((line) => !line.id || !ids.has(line.id))
  return added.length === 0 ? [...held] : [...held, ...added].sort((a, b) => a.at - b.at)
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
  /** Users whose unread mark stands for messages that could not be looked up: the first of
   * their messages that is counted keeps the count instead of adding to it. */
  const offlineMarks = new Set<string>()
  /** Texts of counted notices not yet matched by a look-up: a look-up that lists a message of
   * that text does not count it again. A notice carries no message id, and its time says nothing
   * of the messages before it that never arrived (a dropped socket loses what it held). */
  const noticed = textQueues(directHistoryLimit)
  /** Users whose conversation is being looked up (joined in the background and listed). */
  const lookingUp = new Set<string>()
  /** Texts of the messages the last look-up counted: a notice of one of them that arrives later
   * is that message, not a new one. */
  const lookedUp = textQueues(directHistoryLimit)
  /** Changes with each new socket and each user change: a join answered for an older one is
   * not this conversation's channel. */
  let connection = 0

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
    const me = host.myId()
    const socket = await host.socket()
    // The connection the join goes out on. Asking for the socket may have waited for it to
    // connect (after a sign-in, a dropped socket): its "connected" came before it.
    const mine = connection
    if (host.myId() !== me) throw codeError('channel_unavailable')
    let channelId: string
    try {
      channelId = (await socket.joinChat(userId, directChannel, true, hidden)).id
    } catch (error) {
      throw await channelFailure(error)
    }
    if (mine !== connection) throw codeError('channel_unavailable')
    const chat = chatOf(userId)
    if (chat.channelId) owners.delete(chat.channelId)
    chat.channelId = channelId
    owners.set(channelId, userId)
    return channelId
  }

  /** The conversation on screen: nothing of it is unread. */
  function seenOnScreen(userId: string): void {
    unread.value[userId] = 0
    offlineMarks.delete(userId)
  }

  /** Opens a conversation: joined visibly, its newest messages loaded among what arrived
   * meanwhile; nothing of it is unread once it is on screen (the rail may hold it while its lobby
   * chat shows). */
  async function openDirect(userId: string): Promise<string> {
    const channelId = await join(userId, false)
    const mine = connection
    if (activeChat.value === userId) seenOnScreen(userId)
    noticed.delete(userId)
    lookedUp.delete(userId)
    const messages = await history(channelId)
    if (mine !== connection) return channelId
    const chat = chatOf(userId)
    chat.lines = mergeLines(chat.lines, messages.map(lineOf))
    for (const message of messages) if (message.message_id) countedIds.add(message.message_id)
    markSeen(userId, Math.max(0, ...messages.map((message) => timeOf(message.create_time))))
    return channelId
  }

  /** Joins a conversation without showing the other user a join; its lines stay as they are. */
  function joinInBackground(userId: string): Promise<string> {
    const known = directs.value[userId]?.channelId
    if (known) return Promise.resolve(known)
    let pending = joining.get(userId)
    if (!pending) {
      const made: Promise<string> = join(userId, true).finally(() => {
        if (joining.get(userId) === made) joining.delete(userId)
      })
      joining.set(userId, (pending = made))
    }
    return pending
  }

  async function sendDirect(userId: string, text: string): Promise<void> {
    const channelId = directs.value[userId]?.channelId ?? (await openDirect(userId))
    const socket = await host.socket()
    await socket.writeChatMessage(channelId, { text })
  }

  /** Counts `n` new messages of a user (the newest text announced), unless the conversation is on
   * screen or the user is blocked. `at` is the newest one's time, null when unknown. */
  function count(userId: string, name: string, text: string, at: number | null, n = 1): void {
    host.learn(userId, name)
    if (at !== null) markSeen(userId, at)
    if (activeChat.value === userId || host.isBlocked(userId)) return
    // Counted, the conversation exists: a reconnect reads what it missed.
    chatOf(userId)
    const held = unread.value[userId] ?? 0
    unread.value[userId] = offlineMarks.delete(userId) ? Math.max(held, 1) + n - 1 : held + n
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

  /** The module's notice of a direct message (no line is stored). A conversation that is neither
   * joined nor being joined has a message waiting: it is looked up in the background, which also
   * counts what was written before the notice and never arrived. */
  function onMessageNotice(sender: string, name: string, text: string): void {
    if (lookedUp.take(sender, text)) {
      host.learn(sender, name)
      return
    }
    noticed.add(sender, text)
    count(sender, name, text, null)
    if (activeChat.value === sender || host.isBlocked(sender)) return
    if (!directs.value[sender]?.channelId && !joining.has(sender) && !lookingUp.has(sender)) {
      void lookUp(sender, name).catch(() => undefined)
    }
  }

  /** Counts a user's listed messages that are newer than the last one seen or answered and not
   * counted yet (the user's own reply marks everything before it as seen). `seen` is the time up
   * to which the user's messages were seen when the listing was asked for: a live message that
   * lands meanwhile moves the seen time past messages that only the listing holds. */
  function countWaiting(userId: string, name: string, messages: readonly Message[], seen = seenUntil.get(userId) ?? 0): void {
    const me = host.myId()
    const ownLast = Math.max(0, ...messages.filter((m) => m.sender_id === me).map((m) => timeOf(m.create_time)))
    const since = Math.max(seen, ownLast)
    const waiting = messages.filter((m) => m.sender_id === userId && timeOf(m.create_time) > since && !countedIds.has(m.message_id ?? ''))
    for (const message of waiting) if (message.message_id) countedIds.add(message.message_id)
    // A message already counted by its notice counts once; the notices counted so far are all
    // covered by this look-up, asked after the join.
    const fresh = waiting.filter((m) => !noticed.take(userId, textOf(m.content)))
    noticed.delete(userId)
    lookedUp.set(userId, fresh.map((m) => textOf(m.content)))
    if (waiting.length > 0) markSeen(userId, Math.max(...waiting.map((m) => timeOf(m.create_time))))
    if (fresh.length === 0) return
    const newest = fresh.reduce((a, b) => (timeOf(b.create_time) > timeOf(a.create_time) ? b : a))
    count(userId, newest.username || name, textOf(newest.content), null, fresh.length)
  }

  /** The user has no unread mark of the conversation yet: the hint gives the mark instead. A
   * conversation already counted unread needs none: the mark would swallow its next message. */
  function giveOfflineMark(userId: string): void {
    if (activeChat.value === userId || host.isBlocked(userId) || (unread.value[userId] ?? 0) > 0) return
    offlineMarks.add(userId)
    unread.value[userId] = 1
  }

  /** The server's hint that a user opened the conversation: join it in the background, read its
   * newest messages and count the user's messages newer than the last one seen. When that
   * cannot be done, the hint marks the conversation unread by itself. */
  async function onOpenedHint(sender: string, name: string): Promise<void> {
    if (activeChat.value === sender || host.isBlocked(sender)) return
    host.learn(sender, name)
    chatOf(sender)
    const mine = connection
    if (!(await lookUp(sender, name)) && mine === connection) giveOfflineMark(sender)
  }

  /** Joins the conversation in the background, reads its newest messages and counts the user's
   * messages newer than the last one seen; false when that could not be done. */
  async function lookUp(userId: string, name: string): Promise<boolean> {
    const mine = connection
    lookingUp.add(userId)
    let messages: Message[]
    try {
      messages = await history(await joinInBackground(userId))
    } catch {
      return false
    } finally {
      if (mine === connection) lookingUp.delete(userId)
    }
    if (mine === connection) countWaiting(userId, name, messages)
    return true
  }

  /** After a reconnect: joins the conversation again, adds the lines newer than the last one
   * held and counts what others wrote meanwhile. */
  async function catchUp(userId: string): Promise<void> {
    const mine = connection
    // What was held and seen before the socket came back: live messages that land while the
    // listing is on its way are newer than what it must still add and count.
    const lastHeld = directs.value[userId]?.lines.at(-1)?.at ?? Number.NEGATIVE_INFINITY
    const seen = seenUntil.get(userId) ?? 0
    const messages = await history(await joinInBackground(userId))
    const chat = directs.value[userId]
    if (mine !== connection || !chat) return
    chat.lines = mergeLines(chat.lines, messages.map(lineOf).filter((line) => line.at > lastHeld))
    countWaiting(userId, '', messages, seen)
  }

  /** After a reconnect every conversation joins its channel again and reads what it missed. */
  function rejoinAll(): void {
    connection++
    owners.clear()
    joining.clear()
    lookingUp.clear()
    for (const [userId, chat] of Object.entries(directs.value)) {
      chat.channelId = undefined
      void catchUp(userId).catch(() => undefined)
    }
  }

  function reset(): void {
    connection++
    directs.value = {}
    unread.value = {}
    activeChat.value = ''
    seenUntil.clear()
    countedIds.clear()
    owners.clear()
    joining.clear()
    offlineMarks.clear()
    lookingUp.clear()
    noticed.clear()
    lookedUp.clear()
  }

  // A conversation that comes on screen (again) is read.
  watch(activeChat, (userId) => userId && seenOnScreen(userId), { flush: 'sync' })

  return { directs, unread, activeChat, openDirect, sendDirect, joinInBackground, onChannelMessage, onMessageNotice, onOpenedHint, rejoinAll, reset }
}
