// The social store against a network with real timing: conversations that open while messages
// arrive, a socket that drops and comes back, look-ups that fail, answers older than the presence
// events, several sessions of one friend, a node list that arrives late and a changed user.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { Session } from '@heroiclabs/nakama-js'
import { gameClient, requestTimeoutMs } from '../../net/endpoint'
import { useAttentionStore } from '../../shared/attentionStore'
import { useSocialStore } from '../../play/social/socialStore'
import { HeldCall, holdHttpProcedures, httpRefusal, libraryTexts, socketRefusal, timedSession, type TimedSession } from './support/timedSession'

let session: TimedSession
vi.mock('../../net/sessionStore', () => ({ useSessionStore: () => session }))

const tanya = '11111111-1111-4111-8111-111111111111'
const boris = '22222222-2222-4222-8222-222222222222'
const room = '33333333-3333-4333-8333-333333333333.node-1'
const channelOf = (userId: string) => `4.${userId}.me.`
const start = Date.UTC(2026, 0, 1, 13, 0)
const at = (minute: number) => new Date(start + minute * 60000).toISOString()
const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)

let alerts: string[][]
let friendList: { user: { id: string; username: string; online?: boolean }; state: number }[]

/** Makes a REST call of the game client wait for the test like the socket's requests. */
function holdRest(name: 'listFriends' | 'listChannelMessages'): void {
  vi.spyOn(gameClient, name).mockImplementation(((s: Session, ...args: unknown[]) => {
    const call = new HeldCall(name, args, null, s.user_id ?? '', requestTimeoutMs, libraryTexts.requestTimeout)
    session.calls.push(call)
    const instant = session.instantAnswers.get(name)
    if (instant) void Promise.resolve().then(() => call.waiting && call.answer(instant(call)))
    return call.promise
  }) as never)
}

interface Message {
  message_id: string
  sender_id: string
  username: string
  create_time: string
  content: { text: string }
  channel_id: string
}

function message(id: string, sender: string, minute: number, text: string, other = tanya): Message {
  return { message_id: id, sender_id: sender, username: sender === 'me' ? 'Me' : 'Tanya', create_time: at(minute), content: { text }, channel_id: channelOf(other) }
}

/** The listing answers newest first, as asked. */
const listing = (...messages: Message[]) => ({ messages: [...messages].sort((a, b) => b.create_time.localeCompare(a.create_time)) })
const liveMessage = (m: Message) => session.socket!.push('channelmessage', m)
const hint = (sender = tanya) => session.socket!.push('notification', { id: `n-${Math.random()}`, code: -1, sender_id: sender, content: { username: 'Tanya' } })
const notice = (text: string, fields: object = {}) =>
  session.socket!.push('notification', { id: `n-${Math.random()}`, code: 101, sender_id: tanya, content: { username: 'Tanya', text }, create_time: at(30), ...fields })
const presenceEvent = (joins: object[], leaves: object[] = []) => session.socket!.push('statuspresence', { joins, leaves })
const join = (user: string, sessionId: string, status: object | string) => ({ user_id: user, session_id: sessionId, status: typeof status === 'string' ? status : JSON.stringify(status) })

beforeEach(() => {
  vi.useFakeTimers({ now: start + 60 * 60000 })
  setActivePinia(createPinia())
  localStorage.clear()
  alerts = []
  friendList = [
    { user: { id: tanya, username: 'Tanya', online: true }, state: 0 },
    { user: { id: boris, username: 'Boris', online: false }, state: 0 },
  ]
  session = timedSession('me')
  session.config = { linked: false }
  holdHttpProcedures(session)
  holdRest('listFriends')
  holdRest('listChannelMessages')
  // What a test does not look at is answered at once.
  session.answerAtOnce('listFriends', () => ({ friends: structuredClone(friendList) }))
  session.answerAtOnce('followUsers', () => ({ presences: [] }))
  session.answerAtOnce('http lobby.presence', () => ({ players: [] }))
  session.answerAtOnce('updateStatus')
  useAttentionStore().alert = (title: string, body = '') => void alerts.push([title, body])
})

afterEach(() => {
  vi.useRealTimers()
})

/** The social store in use, with its first load done. */
async function social() {
  const store = useSocialStore()
  await pass(0)
  return store
}

/** Answers the pending join of Tanya's conversation, then its listing with these messages. */
async function answerLookUp(...messages: Message[]) {
  session.next('joinChat').answer({ id: channelOf(tanya) })
  await pass(0)
  session.next('listChannelMessages').answer(listing(...messages))
  await pass(0)
}

/** A conversation opened on screen and then left, holding these lines. */
async function heldConversation(...lines: Message[]) {
  const store = await social()
  const opened = store.openDirect(tanya)
  await pass(0)
  session.next('joinChat').answer({ id: channelOf(tanya) })
  await pass(0)
  session.next('listChannelMessages').answer(listing(...lines))
  await opened
  return store
}

describe('a conversation that opens while a message arrives', () => {
  it.each([
    ['not yet listed', false],
    ['listed as well', true],
  ])('keeps the message %s, once, in time order', async (_name, listed) => {
    const store = await social()
    store.activeChat = tanya
    const opened = store.openDirect(tanya)
    await pass(0)
    session.next('joinChat').answer({ id: channelOf(tanya) })
    await pass(0)
    const old = message('m1', tanya, 1, 'hi')
    const fresh = message('m2', tanya, 2, 'you there?')
    liveMessage(fresh)
    session.next('listChannelMessages').answer(listed ? listing(old, fresh) : listing(old))
    await opened
    expect(store.directs[tanya]!.lines.map((line) => [line.id, line.text])).toEqual([['m1', 'hi'], ['m2', 'you there?']])
    expect(store.unread[tanya]).toBe(0)
  })
})

describe('a conversation opened while it is not on screen', () => {
  it('keeps its unread count until it comes on screen', async () => {
    const store = await social()
    const waiting = Object.assign(message('m1', tanya, 30, 'gg?'), { code: 0, user_id_one: tanya, user_id_two: 'me' })
    liveMessage(waiting)
    expect(store.unread[tanya]).toBe(1)
    // The rail holds the conversation while its lobby chat shows.
    const opened = store.openDirect(tanya)
    await pass(0)
    await answerLookUp(waiting)
    await opened
    expect([store.directs[tanya]!.lines.map((line) => line.id), store.unread[tanya], store.unreadTotal]).toEqual([['m1'], 1, 1])
    store.activeChat = tanya
    expect(store.unreadTotal).toBe(0)
  })
})

describe('messages no rail row opens', () => {
  const stranger = '55555555-5555-4555-8555-555555555555'
  const direct = (sender: string, id: string, text: string) =>
    Object.assign(message(id, sender, 30, text), { username: 'Someone', code: 0, user_id_one: sender, user_id_two: 'me' })

  it.each([
    ['a player who is no friend', () => undefined],
    ['a player whose friend request waits', () => friendList.push({ user: { id: stranger, username: 'Someone' }, state: 2 })],
    ['a player the user blocked', () => friendList.push({ user: { id: stranger, username: 'Someone' }, state: 3 })],
  ])('are not counted from %s', async (_name, relation) => {
    relation()
    const store = await social()
    liveMessage(direct(stranger, 'm1', 'hey'))
    liveMessage(direct(tanya, 'm2', 'gg?'))
    expect([store.unreadTotal, store.unreadChats.map((chat) => [chat.name, chat.n])]).toEqual([1, [['Tanya', 1]]])
  })

  it('stop counting once the user blocks the friend who wrote them', async () => {
    const store = await social()
    liveMessage(direct(boris, 'm1', 'spam'))
    liveMessage(direct(tanya, 'm2', 'gg?'))
    expect(store.unreadTotal).toBe(2)
    friendList[1] = { user: { id: boris, username: 'Boris' }, state: 3 }
    await store.load()
    expect([store.unreadTotal, store.unreadChats.map((chat) => chat.name)]).toEqual([1, ['Tanya']])
  })
})

describe('a reconnect', () => {
  it('reads what was written meanwhile, adds it after the held lines and counts what others wrote', async () => {
    const store = await heldConversation(message('m1', tanya, 1, 'hi'), message('m2', 'me', 2, 'hello'))
    session.drop()
    await pass(5000)
    session.connect()
    await pass(0)
    await answerLookUp(message('m1', tanya, 1, 'hi'), message('m2', 'me', 2, 'hello'), message('m3', tanya, 10, 'gg?'), message('m4', tanya, 11, 'now?'))
    expect(store.directs[tanya]!.lines.map((line) => line.id)).toEqual(['m1', 'm2', 'm3', 'm4'])
    expect([store.unread[tanya], alerts]).toEqual([2, [['Message from \u2068Tanya\u2069', 'now?']]])
    // The same message arriving live now is not counted again.
    liveMessage(message('m4', tanya, 11, 'now?'))
    expect(store.unread[tanya]).toBe(2)
  })

  it.each([
    ['before the join is answered', 'join'],
    ['between the join and the listing', 'listing'],
  ])('keeps and counts what only the listing holds when a live message lands %s', async (_name, when) => {
    const store = await heldConversation(message('m1', tanya, 1, 'hi'), message('m2', 'me', 2, 'hello'))
    session.drop()
    await pass(5000)
    session.connect()
    await pass(0)
    const missed = message('m3', tanya, 10, 'written while you were away')
    const live = Object.assign(message('m4', tanya, 12, 'and now?'), { code: 0, user_id_one: tanya, user_id_two: 'me' })
    if (when === 'join') liveMessage(live)
    session.next('joinChat').answer({ id: channelOf(tanya) })
    await pass(0)
    if (when === 'listing') liveMessage(live)
    session.next('listChannelMessages').answer(listing(message('m1', tanya, 1, 'hi'), message('m2', 'me', 2, 'hello'), missed, live))
    await pass(0)
    expect(store.directs[tanya]!.lines.map((line) => line.id)).toEqual(['m1', 'm2', 'm3', 'm4'])
    expect([store.unread[tanya], store.unreadTotal]).toEqual([2, 2])
  })
})

describe('the hint that a friend opened the conversation', () => {
  it.each([
    ['the join is refused', () => session.next('joinChat').fail(socketRefusal('Cannot join channel.'))],
    ['the join gets no answer', () => pass(10000)],
    [
      'the look-up fails',
      async () => {
        session.next('joinChat').answer({ id: channelOf(tanya) })
        await pass(0)
        session.next('listChannelMessages').fail(httpRefusal('unavailable', 503))
      },
    ],
  ])('marks it unread when %s, and its first message keeps the mark', async (_name, fail) => {
    const store = await social()
    hint()
    await pass(0)
    await fail()
    await pass(0)
    expect([store.unread[tanya], store.unreadTotal]).toEqual([1, 1])
    notice('the waiting one')
    expect(store.unread[tanya]).toBe(1)
    notice('and another', { create_time: at(31) })
    expect(store.unread[tanya]).toBe(2)
  })

  it('does not count a looked-up message again when its notice comes later', async () => {
    const store = await social()
    hint()
    await pass(0)
    await answerLookUp(message('m1', tanya, 30, 'quick one'))
    expect(store.unread[tanya]).toBe(1)
    notice('quick one', { create_time: at(30) })
    expect(store.unread[tanya]).toBe(1)
  })

  it('does not count again a message whose notice came without a time, while the service\'s clock runs ahead', async () => {
    const store = await social()
    notice('from the future', { create_time: undefined })
    expect(store.unread[tanya]).toBe(1)
    hint()
    await pass(0)
    // Five minutes ahead of the page's clock.
    await answerLookUp(message('m1', tanya, 65, 'from the future'))
    expect(store.unread[tanya]).toBe(1)
  })
})

describe('messages that never arrived', () => {
  /** The hint answered: the conversation joined in the background, nothing written yet. */
  async function joinedByHint() {
    const store = await social()
    hint()
    await pass(0)
    await answerLookUp()
    return store
  }

  it('a hint whose join times out after a message was counted does not swallow the next one', async () => {
    const store = await social()
    hint()
    await pass(0)
    notice('one')
    await pass(10000)
    expect(store.unread[tanya]).toBe(1)
    // The service joined the page after all: the next message arrives on the channel.
    liveMessage(Object.assign(message('m2', tanya, 31, 'two'), { user_id_one: tanya, user_id_two: 'me', code: 0 }))
    expect(store.unread[tanya]).toBe(2)
  })

  it('a reconnect counts a message lost while the socket was down, though a newer one\'s notice came first', async () => {
    const store = await joinedByHint()
    const one = message('m1', tanya, 30, 'one')
    liveMessage(one)
    session.drop()
    await pass(1000)
    session.connect()
    await pass(0)
    notice('three', { create_time: at(32) })
    expect(store.unread[tanya]).toBe(2)
    await answerLookUp(one, message('m2', tanya, 31, 'two'), message('m3', tanya, 32, 'three'))
    expect([store.unread[tanya], store.unreadTotal]).toEqual([3, 3])
  })

  it('a conversation known only by a notice is read again after a reconnect', async () => {
    const store = await social()
    notice('one')
    await pass(0)
    // Its look-up gets no answer before the socket drops.
    expect(session.waiting('joinChat')).toHaveLength(1)
    session.drop()
    await pass(10000)
    session.connect()
    await pass(0)
    await answerLookUp(message('m1', tanya, 30, 'one'), message('m2', tanya, 31, 'two'))
    expect(store.unread[tanya]).toBe(2)
  })

  it('a notice of a conversation not joined looks it up and counts the messages before it once', async () => {
    const store = await social()
    // The hint and the first two messages went with a dropped socket.
    notice('three', { create_time: at(32) })
    await pass(0)
    await answerLookUp(message('m1', tanya, 30, 'one'), message('m2', tanya, 31, 'two'), message('m3', tanya, 32, 'three'))
    expect(store.unread[tanya]).toBe(3)
    liveMessage(message('m4', tanya, 33, 'four'))
    expect([store.unread[tanya], session.waiting('joinChat')]).toEqual([4, []])
  })
})

describe('answers older than the presence events', () => {
  it('a presence answer asked before a friend arrived does not send the friend away', async () => {
    session.config = { linked: true }
    const store = await social()
    session.instantAnswers.delete('http lobby.presence')
    await pass(30000)
    const asked = session.next('http lobby.presence')
    presenceEvent([join(tanya, 's1', { state: 'room', room })])
    asked.answer({ players: [] })
    await pass(0)
    expect([store.presence[tanya], store.rooms[tanya], store.presence[boris]]).toEqual(['room', room, 'offline'])
  })

  it('a friends listing asked before a friend arrived does not show the friend offline', async () => {
    session.instantAnswers.delete('listFriends')
    const store = useSocialStore()
    await pass(0)
    const asked = session.next('listFriends')
    presenceEvent([join(boris, 's2', { state: 'in_game', room })])
    asked.answer({ friends: structuredClone(friendList) })
    await pass(0)
    expect([store.presence[boris], store.rooms[boris], store.presence[tanya]]).toEqual(['in_game', room, 'online'])
  })
})

describe('a friend with several sessions', () => {
  it('shows the status of the newest session left', async () => {
    const store = await social()
    presenceEvent([join(tanya, 'desk', { state: 'in_game', room })])
    presenceEvent([join(tanya, 'laptop', { state: 'online' })])
    expect(store.presence[tanya]).toBe('online')
    presenceEvent([], [join(tanya, 'laptop', { state: 'online' })])
    expect([store.presence[tanya], store.rooms[tanya]]).toEqual(['in_game', room])
    presenceEvent([], [join(tanya, 'desk', { state: 'in_game', room })])
    expect(store.presence[tanya]).toBe('offline')
  })
})

describe('a friend\'s room', () => {
  it('counts once the node list names its node', async () => {
    session.nodes = []
    session.node = ''
    const store = await social()
    presenceEvent([join(tanya, 's1', { state: 'room', room })])
    expect([store.presence[tanya], store.rooms[tanya], store.friendRooms]).toEqual(['room', undefined, {}])
    session.nodes = [{ name: 'node-1', url: 'http://a' }]
    await pass(0)
    expect([store.rooms[tanya], store.friendRooms]).toEqual([room, { [room]: ['Tanya'] }])
  })
})

describe('a changed user', () => {
  it('drops a friends listing asked for the previous user', async () => {
    session.instantAnswers.delete('listFriends')
    const store = useSocialStore()
    await pass(0)
    const asked = session.next('listFriends')
    session.signIn('other')
    await pass(0)
    session.waiting('listFriends').find((call) => call.user === 'other')!.answer({ friends: [] })
    await pass(0)
    asked.answer({ friends: structuredClone(friendList) })
    await pass(0)
    expect([store.friends, store.presence]).toEqual([[], {}])
  })
})

describe('signing out and in again', () => {
  it('opens the conversation on screen on the socket that the sign-in connects', async () => {
    const store = await heldConversation(message('m1', tanya, 1, 'hi'))
    session.endSession()
    await pass(0)
    session.beginSignIn('me')
    await pass(0)
    // The rail shows the conversation again before the new socket stands.
    store.activeChat = tanya
    const opened = store.openDirect(tanya)
    await pass(0)
    session.connect()
    await pass(0)
    await answerLookUp(message('m1', tanya, 1, 'hi'), message('m2', tanya, 3, 'welcome back'))
    await expect(opened).resolves.toBe(channelOf(tanya))
    expect(store.directs[tanya]!.lines.map((line) => line.id)).toEqual(['m1', 'm2'])
  })
})

describe('notifications', () => {
  const invitation = (from: string) => ({ code: 100, sender_id: '', content: JSON.stringify({ room_id: `${from}-room`, room_name: from, from }) })

  it('dismisses one invitation without an id, not all of them', async () => {
    const store = await social()
    session.socket!.push('notification', invitation('Tanya'))
    session.socket!.push('notification', invitation('Boris'))
    expect(store.invites.map((entry) => entry.from)).toEqual(['Boris', 'Tanya'])
    store.dismissInvite(store.invites[0]!.id)
    expect(store.invites.map((entry) => entry.from)).toEqual(['Tanya'])
  })

  it('counts no message notice from the user\'s own id', async () => {
    const store = await social()
    session.socket!.push('notification', { code: 101, sender_id: 'me', content: { username: 'name-me', text: 'echo' }, create_time: at(30) })
    expect([store.unreadTotal, alerts]).toEqual([0, []])
  })
})
