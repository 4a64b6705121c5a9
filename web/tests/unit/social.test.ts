import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { Session } from '@heroiclabs/nakama-js'
import { gameClient, resetServerEndpoint } from '../../net/endpoint'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { useAttentionStore } from '../../shared/attentionStore'
import { useSocialStore } from '../../play/social/socialStore'
import { FakeBroadcastChannel, fakeService } from './support/fakes'
import { directChannelId, socialSockets, type SocialSocket } from './support/socialFakes'
import { token } from './support/tokens'

vi.mock('../../net/records', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../net/records')>()
  const { SocialSocket: Made, socialSockets: made } = await import('./support/socialFakes')
  return {
    ...actual,
    createGameSocket: () => {
      const socket = new Made()
      made.push(socket)
      return socket
    },
  }
})

const me = 'me'
const tanya = '11111111-1111-4111-8111-111111111111'
const boris = '22222222-2222-4222-8222-222222222222'
const room = '33333333-3333-4333-8333-333333333333.node-1'
const hour = 3600000

interface Message {
  message_id: string
  sender_id: string
  username: string
  create_time: string
  content: { text: string }
  channel_id: string
  code?: number
  user_id_one?: string
  user_id_two?: string
}

let service: ReturnType<typeof fakeService>
let friendList: { user: { id: string; username: string; online?: boolean }; state: number }[]
let histories: Record<string, Message[]>
let presenceAnswer: { user: string; status: string }[]
let alerts: string[][]

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)
const at = (minute: number) => new Date(Date.UTC(2026, 0, 1, 12, minute)).toISOString()
const socket = (): SocialSocket => socialSockets.at(-1)!

function message(id: string, sender: string, minute: number, text: string): Message {
  const other = sender === me ? tanya : sender
  return {
    message_id: id,
    sender_id: sender,
    username: sender === me ? 'Me' : sender === tanya ? 'Tanya' : 'Boris',
    create_time: at(minute),
    content: { text },
    channel_id: directChannelId(other),
  }
}

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2026, 0, 1, 13, 0) })
  service = fakeService()
  vi.stubGlobal('fetch', service.fetch)
  vi.stubGlobal('BroadcastChannel', FakeBroadcastChannel)
  localStorage.clear()
  sessionStorage.clear()
  resetServerEndpoint()
  socialSockets.length = 0
  friendList = [
    { user: { id: tanya, username: 'Tanya', online: true }, state: 0 },
    { user: { id: boris, username: 'Boris', online: false }, state: 0 },
  ]
  histories = {}
  presenceAnswer = []
  alerts = []
  vi.spyOn(gameClient, 'listFriends').mockImplementation(async () => ({ friends: structuredClone(friendList) }))
  vi.spyOn(gameClient, 'addFriends').mockResolvedValue(true)
  vi.spyOn(gameClient, 'getUsers').mockImplementation(async (_s, _ids, names) => ({
    users: [...friendList.map((f) => f.user), { id: me, username: 'Me' }].filter((u) => names?.includes(u.username)),
  }))
  vi.spyOn(gameClient, 'listChannelMessages').mockImplementation(async (_s, channelId, limit = 100, forward = true) => {
    const all = [...(histories[channelId] ?? [])].sort((a, b) => a.create_time.localeCompare(b.create_time))
    const page = forward ? all.slice(0, limit) : all.reverse().slice(0, limit)
    return { messages: page }
  })
  vi.spyOn(gameClient, 'rpc').mockImplementation(async (_s, id) => {
    if (id !== 'lobby.presence') throw new Error(`unexpected ${id}`)
    return { id, payload: { players: presenceAnswer } }
  })
  setActivePinia(createPinia())
  const attention = useAttentionStore()
  attention.alert = (title: string, body = '') => void alerts.push([title, body])
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  FakeBroadcastChannel.open.clear()
})

/** The user signed in and connected, with the social store in use; `linked` service nodes. */
async function connected(linked = false) {
  service.route('/qelm/config', { status: 200, body: { linked } })
  const session = useSessionStore()
  session.session = Session.restore(token(me, Date.now() + hour), token(me, Date.now() + 24 * hour))
  session.nodes = [{ name: 'node-1', url: 'http://127.0.0.1:7350' }]
  const social = useSocialStore()
  await session.connect(true)
  await pass(0)
  return { session, social }
}

const join = (user: string, session: string, status?: string) => ({ user_id: user, session_id: session, status })

describe('presence', () => {
  it.each([
    ['online', '{"state":"online"}', 'online', undefined],
    ['in a room', JSON.stringify({ state: 'room', room }), 'room', room],
    ['in a game', JSON.stringify({ state: 'in_game', room }), 'in_game', room],
    ['not JSON', 'playing!', 'online', undefined],
    ['an unknown state', '{"state":"away"}', 'online', undefined],
    ['a room on a node nobody knows', JSON.stringify({ state: 'room', room: room.replace('node-1', 'evil') }), 'room', undefined],
    ['a room id that is no match id', JSON.stringify({ state: 'room', room: '../settings' }), 'room', undefined],
  ])('a friend %s, then offline when the session leaves', async (_name, status, state, friendRoom) => {
    const { social } = await connected()
    socket().onstatuspresence({ joins: [join(tanya, 's1', status)], leaves: [] } as never)
    expect([social.presence[tanya], social.rooms[tanya]]).toEqual([state, friendRoom])
    socket().onstatuspresence({ joins: [], leaves: [join(tanya, 's1', status)] } as never)
    expect([social.presence[tanya], social.rooms[tanya]]).toEqual(['offline', undefined])
  })

  it('keeps a friend with two sessions online until the last one leaves', async () => {
    const { social } = await connected()
    socket().onstatuspresence({ joins: [join(tanya, 's1', '{"state":"online"}'), join(tanya, 's2', '{"state":"online"}')], leaves: [] } as never)
    socket().onstatuspresence({ joins: [], leaves: [join(tanya, 's1')] } as never)
    expect(social.presence[tanya]).toBe('online')
    socket().onstatuspresence({ joins: [], leaves: [join(tanya, 's2')] } as never)
    expect(social.presence[tanya]).toBe('offline')
  })

  it('reads a status change (the old status leaving, the new joining) as a change, not a departure', async () => {
    const { social } = await connected()
    socket().onstatuspresence({ joins: [join(tanya, 's1', '{"state":"online"}')], leaves: [] } as never)
    const inRoom = JSON.stringify({ state: 'room', room })
    socket().onstatuspresence({ joins: [join(tanya, 's1', inRoom)], leaves: [join(tanya, 's1', '{"state":"online"}')] } as never)
    expect([social.presence[tanya], social.rooms[tanya]]).toEqual(['room', room])
  })

  it('starts from the listing and what following the friends answers', async () => {
    const { social } = await connected()
    // The follow answered nothing: Tanya's listing says online, Boris's offline.
    expect(socket().followed).toEqual([[tanya, boris]])
    expect([social.presence[tanya], social.presence[boris]]).toEqual(['online', 'offline'])
    socket().followAnswer = [join(boris, 's9', JSON.stringify({ state: 'in_game', room }))]
    await social.load()
    expect([social.presence[boris], social.rooms[boris]]).toEqual(['in_game', room])
  })

  it('on linked nodes asks the service 3000 ms after the last session left, once, and its answer decides', async () => {
    presenceAnswer = [{ user: tanya, status: '{"state":"online"}' }, { user: boris, status: '{"state":"online"}' }]
    const { social } = await connected(true)
    const asked = () => vi.mocked(gameClient.rpc).mock.calls.length
    const before = asked()
    socket().onstatuspresence({ joins: [join(tanya, 's1', '{"state":"online"}'), join(boris, 's2', '{"state":"online"}')], leaves: [] } as never)
    socket().onstatuspresence({ joins: [], leaves: [join(tanya, 's1')] } as never)
    socket().onstatuspresence({ joins: [], leaves: [join(boris, 's2')] } as never)
    expect([social.presence[tanya], social.presence[boris]]).toEqual(['online', 'online'])
    presenceAnswer = [{ user: tanya, status: JSON.stringify({ state: 'room', room }) }]
    await pass(2999)
    expect(asked()).toBe(before)
    await pass(1)
    expect(asked()).toBe(before + 1)
    expect([social.presence[tanya], social.rooms[tanya], social.presence[boris]]).toEqual(['room', room, 'offline'])
  })

  it.each([
    [false, 0],
    [true, 2],
  ])('on linked nodes %s asks the service every 30 s (%i times in a minute)', async (linked, times) => {
    await connected(linked)
    const before = vi.mocked(gameClient.rpc).mock.calls.length
    await pass(60000)
    expect(vi.mocked(gameClient.rpc).mock.calls.length - before).toBe(times)
  })

  it('publishes the status as JSON, the room left out when there is none', async () => {
    const { social } = await connected()
    await social.setStatus('room', room)
    await social.setStatus('online', null)
    expect(socket().statuses).toEqual([JSON.stringify({ state: 'room', room }), '{"state":"online"}'])
  })
})

describe('unread direct messages', () => {
  const hint = (sender: string, username = 'Tanya') => ({ id: 'n1', code: -1, sender_id: sender, content: { username }, create_time: at(59) })
  const liveMessage = (m: Message) => socket().onchannelmessage(m as never)

  it.each([
    // what the conversation holds when the other user opens it -> unread, alerted
    ['nothing', 0, []],
    ['only messages the user answered', 0, [message('m1', tanya, 1, 'hi'), message('m2', me, 2, 'hello')]],
    ['two messages after the reply', 2, [message('m1', tanya, 1, 'hi'), message('m2', me, 2, 'hello'), message('m3', tanya, 3, 'gg?'), message('m4', tanya, 4, 'now?')]],
  ] as const)('a conversation opened by the other user holding %s counts %i', async (_name, expected, stored) => {
    histories[directChannelId(tanya)] = [...stored]
    const { social } = await connected()
    socket().onnotification(hint(tanya) as never)
    await pass(0)
    expect(socket().joins).toEqual([{ target: tanya, hidden: true }])
    expect(social.unread[tanya] ?? 0).toBe(expected)
    expect(social.unreadTotal).toBe(expected)
    expect(alerts).toEqual(expected ? [['Message from \u2068Tanya\u2069', 'now?']] : [])
  })

  it('counts a message once whether it arrives live, by notice or in the listing after a hint', async () => {
    const first = message('m1', tanya, 50, 'first')
    histories[directChannelId(tanya)] = [first]
    const { social } = await connected()
    socket().onnotification({ id: 'n0', code: 101, sender_id: tanya, content: JSON.stringify({ username: 'Tanya', text: 'first' }), create_time: at(50) } as never)
    expect(social.unread[tanya]).toBe(1)
    socket().onnotification(hint(tanya) as never)
    await pass(0)
    expect(social.unread[tanya]).toBe(1)
    const second = message('m2', tanya, 58, 'second')
    histories[directChannelId(tanya)]!.push(second)
    liveMessage(second)
    socket().onnotification(hint(tanya) as never)
    await pass(0)
    expect(social.unread[tanya]).toBe(2)
    expect(social.directs[tanya]!.lines.map((line) => line.text)).toEqual(['second'])
  })

  it('neither counts nor alerts a blocked user, yet shows the line of a joined conversation', async () => {
    friendList[1] = { user: { id: boris, username: 'Boris' }, state: 3 }
    const { social } = await connected()
    socket().onnotification(hint(boris, 'Boris') as never)
    await pass(0)
    expect(socket().joins).toEqual([])
    await social.openDirect(boris)
    liveMessage({ ...message('m1', boris, 59, 'spam'), channel_id: directChannelId(boris) })
    socket().onnotification({ id: 'n2', code: 101, sender_id: boris, content: { username: 'Boris', text: 'spam' } } as never)
    expect([social.unread[boris] ?? 0, alerts]).toEqual([0, []])
    expect(social.directs[boris]!.lines.map((line) => line.text)).toEqual(['spam'])
  })

  it('does not count the conversation on screen', async () => {
    const { social } = await connected()
    await social.openDirect(tanya)
    social.activeChat = tanya
    socket().onnotification(hint(tanya) as never)
    liveMessage(message('m1', tanya, 59, 'here'))
    await pass(0)
    expect([social.unread[tanya], alerts]).toEqual([0, []])
    expect(social.directs[tanya]!.lines.map((line) => line.text)).toEqual(['here'])
  })

  it('counts a direct message of an unjoined conversation without storing a line, and toasts it', async () => {
    const { social } = await connected()
    liveMessage({ ...message('m1', tanya, 59, 'psst'), channel_id: 'elsewhere', user_id_one: me, user_id_two: tanya, code: 0 })
    liveMessage({ ...message('m2', tanya, 59, 'room talk'), channel_id: '2...lobby' })
    // The conversation exists from its first message, without a channel or a line yet.
    expect([social.unread[tanya], social.directs[tanya]]).toEqual([1, { lines: [] }])
    expect(useToastStore().toasts.map((toast) => toast.text)).toEqual(['\u2068Tanya\u2069: \u2068psst\u2069'])
  })

  it('opening a conversation on screen shows its 50 newest messages oldest first and clears its count', async () => {
    histories[directChannelId(tanya)] = Array.from({ length: 60 }, (_, i) => message(`m${i}`, i % 2 ? me : tanya, i, `line ${i}`))
    const { social } = await connected()
    social.unread[tanya] = 3
    social.activeChat = tanya
    await social.openDirect(tanya)
    const lines = social.directs[tanya]!.lines
    expect([lines.length, lines[0]!.text, lines.at(-1)!.text, lines.at(-1)!.mine]).toEqual([50, 'line 10', 'line 59', true])
    expect(social.unread[tanya]).toBe(0)
    expect(socket().joins).toEqual([{ target: tanya, hidden: false }])
  })

  it('sends on the open conversation, and joins every conversation again after a reconnect', async () => {
    const { session, social } = await connected()
    await social.sendDirect(tanya, 'gl hf')
    expect(socket().writes).toEqual([{ channelId: directChannelId(tanya), content: { text: 'gl hf' } }])
    const old = socket()
    old.serverClose()
    await pass(60000)
    expect(session.socket).not.toBe(old)
    expect(socket().joins).toEqual([{ target: tanya, hidden: true }])
    expect(social.directs[tanya]!.channelId).toBe(directChannelId(tanya))
    // The joined channel's messages reach the conversation again.
    socket().onchannelmessage(message('m9', tanya, 70, 'back again') as never)
    expect(social.directs[tanya]!.lines.map((line) => line.text)).toEqual(['back again'])
    expect(social.unread[tanya]).toBe(1)
  })

  it('turns a refused join into a chat error code', async () => {
    const { social } = await connected()
    socket().joinFailure = { code: 3, message: 'Cannot join channel.' }
    await expect(social.openDirect(tanya)).rejects.toThrow('channel_unavailable')
  })
})

describe('invitations', () => {
  const invitation = (id: string, from: string, roomId: string) => ({
    id,
    code: 100,
    sender_id: '',
    content: JSON.stringify({ room_id: roomId, room_name: `Room of ${from}`, from }),
  })

  it('keeps the newer of two from one inviter to one room, and one from each inviter', async () => {
    const { social } = await connected()
    for (const n of [invitation('i1', 'Tanya', room), invitation('i2', 'Boris', room), invitation('i3', 'Tanya', room), invitation('i4', 'Tanya', 'other.node-1')]) {
      socket().onnotification(n as never)
    }
    expect(social.invites.map((entry) => entry.id)).toEqual(['i4', 'i3', 'i2'])
    expect(alerts.at(-1)).toEqual(['Room invitations', '\u2068Tanya\u2069 invited you to "\u2068Room of Tanya\u2069"'])
    social.dismissInvite('i3')
    expect(social.invites.map((entry) => entry.id)).toEqual(['i4', 'i2'])
  })
})

describe('friends', () => {
  it('refuses an unknown name and the user\'s own name without adding anyone', async () => {
    const { social } = await connected()
    await expect(social.add('Nobody')).rejects.toThrow('user_not_found')
    await expect(social.add('Me')).rejects.toThrow('friend_self')
    expect(gameClient.addFriends).not.toHaveBeenCalled()
  })

  it('adds by name and reloads; relations and names follow the listing', async () => {
    friendList.push({ user: { id: 'u-kane', username: 'Kane' }, state: 2 })
    const { social } = await connected()
    expect([social.relation(tanya), social.relation('u-kane'), social.relation('u-nobody')]).toEqual(['mutual', 'received', 'none'])
    expect(social.incoming.map((f) => f.user?.username)).toEqual(['Kane'])
    friendList.push({ user: { id: 'u-yuri', username: 'Yuri' }, state: 1 })
    await social.add('Tanya')
    expect(gameClient.addFriends).toHaveBeenCalledWith(expect.anything(), [tanya])
    expect([social.relation('u-yuri'), social.nameOf('u-yuri')]).toEqual(['sent', 'Yuri'])
  })

  it.each([
    ['add', 'addFriends', (social: ReturnType<typeof useSocialStore>) => social.add('Tanya')],
    ['accept', 'addFriends', (social: ReturnType<typeof useSocialStore>) => social.accept(tanya)],
    ['remove', 'deleteFriends', (social: ReturnType<typeof useSocialStore>) => social.remove(tanya)],
    ['block', 'blockFriends', (social: ReturnType<typeof useSocialStore>) => social.block(tanya)],
  ] as const)('%s succeeds when only the reload afterwards fails', async (_name, call, act) => {
    const { social } = await connected()
    vi.spyOn(gameClient, 'deleteFriends').mockResolvedValue(true)
    vi.spyOn(gameClient, 'blockFriends').mockResolvedValue(true)
    vi.mocked(gameClient.listFriends).mockRejectedValue(new TypeError('Failed to fetch'))
    await expect(act(social)).resolves.toBeUndefined()
    expect(gameClient[call]).toHaveBeenCalledWith(expect.anything(), [tanya])
  })

  it('reloads and toasts on a friend request', async () => {
    const { social } = await connected()
    friendList.push({ user: { id: 'u-kane', username: 'Kane' }, state: 2 })
    socket().onnotification({ id: 'n', code: -2, sender_id: 'u-kane', content: { username: 'Kane' } } as never)
    await pass(0)
    expect(social.incoming.length).toBe(1)
    expect(useToastStore().toasts.map((toast) => [toast.text, toast.kind])).toEqual([['\u2068Kane\u2069 wants to be your friend', 'info']])
  })
})

describe('social data other players shape', () => {
  it('a joined conversation keeps only its newest 200 live lines', async () => {
    const { social } = await connected()
    await social.openDirect(tanya)
    for (let i = 0; i < 260; i++) socket().onchannelmessage(message(`live${i}`, tanya, i % 60, `line ${i}`) as never)
    const lines = social.directs[tanya]!.lines
    expect([lines.length, lines[0]!.text, lines.at(-1)!.text]).toEqual([200, 'line 60', 'line 259'])
  })

  it('skips friend records that do not parse and bounds the names of the rest', async () => {
    const long = '名'.repeat(500)
    friendList = [
      null,
      { user: null, state: 0 },
      { user: { id: boris, username: 'Boris' }, state: 9 },
      { user: { id: tanya, username: long, online: true }, state: 0 },
    ] as never
    const { social } = await connected()
    expect(social.friends.map((f) => [f.user?.id, f.user?.username?.length])).toEqual([[tanya, 128]])
  })
})
