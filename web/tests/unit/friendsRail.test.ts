import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { Session } from '@heroiclabs/nakama-js'
import { codeError } from '../../net/errors'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { useLobbyStore } from '../../play/lobby/lobbyStore'
import { useRoomStore } from '../../play/room/roomStore'
import FriendsRail from '../../play/social/FriendsRail.vue'
import { usePlayerCardStore } from '../../play/social/playerCardStore'
import { inNameOrder, inPresenceGroups } from '../../play/social/railRules'
import { useSocialStore } from '../../play/social/socialStore'
import type { Presence } from '../../play/social/socialTypes'
import { useConfirmStore } from '../../shared/confirmStore'
import { useDesktopStore } from '../../shared/desktopStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { mountedShellParts } from './support/shellParts'
import { token } from './support/tokens'

const mounted = mountedShellParts()
const myRoom = '33333333-3333-4333-8333-333333333333.node-1'
const otherRoom = '44444444-4444-4444-8444-444444444444.node-1'

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  useSessionStore().session = Session.restore(token('me', Date.now() + 3600000), token('me', Date.now() + 86400000))
})

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

/** Mutual friends by name with their presence (and room, when they are in one). */
function friends(entries: Record<string, { presence?: Presence; room?: string }>, state = 0): void {
  const social = useSocialStore()
  social.friends = Object.keys(entries).map((name) => ({ user: { id: `u-${name}`, username: name }, state }))
  for (const [name, entry] of Object.entries(entries)) {
    if (entry.presence) social.presence[`u-${name}`] = entry.presence
    if (entry.room) social.rooms[`u-${name}`] = entry.room
  }
}

function inRoom(id: string, mode = 'normal'): void {
  const room = useRoomStore()
  room.roomId = id
  room.room = { mode, members: [{ user_id: 'me', name: 'me', spectator: false }] } as unknown as typeof room.room
}

async function rail(beside = false, path = '/lobby') {
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(FriendsRail, { props: { beside }, global: { plugins: [router, i18n] }, attachTo: document.body })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, router }
}

const toasts = () => useToastStore().toasts.map((toast) => [toast.kind, toast.text])
const rowOf = (wrapper: Awaited<ReturnType<typeof rail>>['wrapper'], name: string) =>
  wrapper.findAll('.rail-friend').find((row) => row.find('.rail-name').text() === name)!
const rowButtons = (wrapper: Awaited<ReturnType<typeof rail>>['wrapper']) =>
  wrapper.findAll('.rail-friend').map((row) => [
    row.find('.rail-name').text(),
    ...row.findAll('.btn').map((button) => button.text()),
  ])

describe('the friends list', () => {
  it('orders friends in a room, online, in a game, offline, then by name', () => {
    const presence: Record<string, Presence> = { a: 'offline', b: 'in_game', c: 'online', d: 'room', e: 'online' }
    const list = ['zed', 'Émile', 'anna', 'Bob', 'Carl', 'nobody'].map((username, i) => ({
      user: { id: 'abcdef'[i]!, username },
    }))
    // zed offline, Émile in a game, anna online, Bob in a room, Carl online, nobody without an entry.
    const named = inNameOrder(list, 'en')
    expect(named.map((f) => f.user!.username)).toEqual(['anna', 'Bob', 'Carl', 'Émile', 'nobody', 'zed'])
    // Grouping the list in name order keeps the name order within each group.
    expect(inPresenceGroups(named, presence).map((f) => f.user!.username)).toEqual(['Bob', 'anna', 'Carl', 'Émile', 'nobody', 'zed'])
  })

  it('shows the rows in that order with the presence word and the unread count', async () => {
    friends({ Tanya: { presence: 'online' }, Boris: {}, Yuri: { presence: 'room', room: otherRoom } })
    useSocialStore().unread = { 'u-Boris': 2 }
    const { wrapper } = await rail()
    const rows = wrapper.findAll('.rail-friend-open').map((row) => row.findAll('span').map((part) => part.text()))
    expect(rows).toEqual([
      ['YU', 'Yuri', 'In a room'],
      ['TA', 'Tanya', 'Online'],
      ['BO', 'Boris', '2', 'Offline'],
    ])
    const tab = wrapper.find('.rail-tab-friends')
    expect([tab.text(), tab.find('.badge-dot').text()]).toEqual(['Friends · 2 online 2', '2'])
  })

  it('draws a burst of presence changes and messages in the next frame, in presence order', async () => {
    const frames: Array<() => void> = []
    vi.stubGlobal('requestAnimationFrame', (step: () => void) => frames.push(step))
    try {
      friends({ Tanya: { presence: 'online' }, Boris: { presence: 'online' }, Yuri: {} })
      const { wrapper } = await rail()
      const names = () => wrapper.findAll('.rail-name').map((name) => name.text())
      expect(names()).toEqual(['Boris', 'Tanya', 'Yuri'])
      const social = useSocialStore()
      social.presence['u-Yuri'] = 'online'
      social.presence['u-Tanya'] = 'in_game'
      social.presence['u-Yuri'] = 'room'
      social.presence['u-Boris'] = 'offline'
      social.unread = { 'u-Boris': 3 }
      await flushPromises()
      const tab = () => wrapper.find('.rail-tab-friends').text()
      expect(tab()).toBe('Friends · 2 online')
      expect(names()).toEqual(['Boris', 'Tanya', 'Yuri'])
      for (const step of frames.splice(0)) step()
      await flushPromises()
      expect(names()).toEqual(['Yuri', 'Tanya', 'Boris'])
      expect(tab()).toBe('Friends · 2 online 3')
      expect(wrapper.findAll('.presence').map((word) => word.text())).toEqual(['In a room', 'In game', 'Offline'])
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it.each([
    // friend's presence and room, the user's room (and its mode), a game running -> buttons
    ['a friend in another room', 'room', otherRoom, '', 'normal', false, ['Join']],
    ['a friend in another room while a game runs', 'room', otherRoom, '', 'normal', true, []],
    ["a friend in the user's own room", 'room', myRoom, myRoom, 'normal', false, []],
    ['a friend in a room the user is away from', 'room', otherRoom, myRoom, 'normal', false, ['Join']],
    ['a friend in a game, the user in a room', 'in_game', otherRoom, myRoom, 'normal', false, ['Invite']],
    ['a friend in a game, the user in none', 'in_game', otherRoom, '', 'normal', false, []],
    ['an online friend, the user in a room', 'online', '', myRoom, 'normal', false, ['Invite']],
    ['an online friend, the user in a ranked room', 'online', '', myRoom, 'ranked', false, []],
    ['an offline friend, the user in a room', 'offline', '', myRoom, 'normal', false, []],
  ] as const)('%s', async (_name, presence, room, joined, mode, running, buttons) => {
    friends({ Tanya: { presence, room } })
    if (joined) inRoom(joined, mode)
    useDesktopStore().inGame = running
    const { wrapper } = await rail()
    expect(rowButtons(wrapper)).toEqual([['Tanya', ...buttons]])
  })

  it("joins a friend's room", async () => {
    friends({ Tanya: { presence: 'room', room: otherRoom } })
    const { wrapper, router } = await rail()
    const push = vi.spyOn(router, 'push')
    await rowOf(wrapper, 'Tanya').find('.rail-join').trigger('click')
    expect(push).toHaveBeenCalledWith({ name: 'room', params: { id: otherRoom } })
  })

  it("rests a friend's invite button for 15000 ms after inviting, the others stay", async () => {
    vi.useFakeTimers()
    friends({ Tanya: { presence: 'online' }, Boris: { presence: 'online' } })
    inRoom(myRoom)
    const invite = vi.spyOn(useSocialStore(), 'invite').mockResolvedValue()
    const { wrapper } = await rail()
    const button = (name: string) => rowOf(wrapper, name).find('.rail-invite-btn')
    await button('Tanya').trigger('click')
    await flushPromises()
    expect(invite).toHaveBeenCalledWith('u-Tanya', myRoom)
    expect(toasts()).toEqual([['success', 'Invitation sent']])
    expect([button('Tanya').text(), button('Tanya').attributes('disabled')]).toEqual(['Invited', ''])
    expect([button('Boris').text(), button('Boris').attributes('disabled')]).toEqual(['Invite', undefined])
    await vi.advanceTimersByTimeAsync(14999)
    expect(button('Tanya').text()).toBe('Invited')
    await vi.advanceTimersByTimeAsync(1)
    expect([button('Tanya').text(), button('Tanya').attributes('disabled')]).toEqual(['Invite', undefined])
  })

  it('does not mark a friend whose invitation failed', async () => {
    friends({ Tanya: { presence: 'online' } })
    inRoom(myRoom)
    vi.spyOn(useSocialStore(), 'invite').mockRejectedValue(codeError('not_friends'))
    const { wrapper } = await rail()
    await rowOf(wrapper, 'Tanya').find('.rail-invite-btn').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([['error', 'You can only invite friends']])
    expect(rowOf(wrapper, 'Tanya').find('.rail-invite-btn').text()).toBe('Invite')
  })

  it('accepts and rejects requests, and shows the empty state without friends or requests', async () => {
    const { wrapper } = await rail()
    expect(wrapper.find('.empty-title').text()).toBe('No friends yet')
    friends({ Tanya: {}, Boris: {} }, 2)
    const social = useSocialStore()
    const accept = vi.spyOn(social, 'accept').mockResolvedValue()
    const remove = vi.spyOn(social, 'remove').mockResolvedValue()
    await flushPromises()
    expect(wrapper.find('.empty-title').exists()).toBe(false)
    const requests = wrapper.findAll('.rail-request')
    expect(requests.map((row) => [row.find('.rail-name').text(), ...row.findAll('button').map((b) => b.text())])).toEqual([
      ['Tanya', 'Accept', 'Decline'],
      ['Boris', 'Accept', 'Decline'],
    ])
    await requests[0]!.findAll('button')[0]!.trigger('click')
    await requests[1]!.findAll('button')[1]!.trigger('click')
    expect([accept.mock.calls, remove.mock.calls]).toEqual([[['u-Tanya']], [['u-Boris']]])
  })

  describe('the more-actions menu', () => {
    async function choose(label: string) {
      friends({ Tanya: { presence: 'online' } })
      const { wrapper, router } = await rail()
      const push = vi.spyOn(router, 'push')
      await rowOf(wrapper, 'Tanya').find('button[aria-label="More actions"]').trigger('click')
      const item = [...document.querySelectorAll('.popup-item')].find((element) => element.textContent === label)
      ;(item as HTMLElement).click()
      await flushPromises()
      return { wrapper, push }
    }

    it('opens the profile card and the statistics page', async () => {
      await choose('Profile')
      expect([usePlayerCardStore().userId, usePlayerCardStore().name]).toEqual(['u-Tanya', 'Tanya'])
      const { push } = await choose('Stats')
      expect(push).toHaveBeenCalledWith({ name: 'stats-user', params: { userId: 'u-Tanya' } })
    })

    it.each([
      ['Block', 'Block \u2068Tanya\u2069?', 'block'],
      ['Remove', 'Remove \u2068Tanya\u2069 from friends?', 'remove'],
    ] as const)('%s asks first and acts only on yes', async (label, title, action) => {
      const call = vi.spyOn(useSocialStore(), action).mockResolvedValue()
      await choose(label)
      const confirm = useConfirmStore()
      expect([confirm.pending?.title, confirm.pending?.danger]).toEqual([title, true])
      confirm.pending!.answer(false)
      await flushPromises()
      expect(call).not.toHaveBeenCalled()
      await choose(label)
      confirm.pending!.answer(true)
      await flushPromises()
      expect(call).toHaveBeenCalledWith('u-Tanya')
    })
  })
})

describe('the add form', () => {
  it.each(['Ta nya', 'Tanya!', ''])('rejects %j without asking the service', async (name) => {
    const add = vi.spyOn(useSocialStore(), 'add')
    const { wrapper } = await rail()
    await wrapper.find('.rail-add input').setValue(name)
    await wrapper.find('.rail-add').trigger('submit')
    await flushPromises()
    expect(toasts()).toEqual([['error', 'Invalid username']])
    expect(add).not.toHaveBeenCalled()
  })

  it('sends a request for the trimmed name, then empties the field', async () => {
    const add = vi.spyOn(useSocialStore(), 'add').mockResolvedValue()
    const { wrapper } = await rail()
    const input = wrapper.find<HTMLInputElement>('.rail-add input')
    expect(input.attributes('maxlength')).toBe('24')
    await input.setValue('  Tanya_2 ')
    await wrapper.find('.rail-add').trigger('submit')
    await flushPromises()
    expect(add).toHaveBeenCalledWith('Tanya_2')
    expect([input.element.value, toasts()]).toEqual(['', [['success', 'Friend request sent']]])
  })

  it('keeps the name and shows the code of a refused request', async () => {
    vi.spyOn(useSocialStore(), 'add').mockRejectedValue(codeError('user_not_found'))
    const { wrapper } = await rail()
    const input = wrapper.find<HTMLInputElement>('.rail-add input')
    await input.setValue('Nobody')
    await wrapper.find('.rail-add').trigger('submit')
    await flushPromises()
    expect([input.element.value, toasts()]).toEqual(['Nobody', [['error', 'No player has that name; check the spelling']]])
  })
})

describe('conversations', () => {
  function conversationWith(name: string) {
    friends({ [name]: { presence: 'online' } })
    const social = useSocialStore()
    social.directs[`u-${name}`] = {
      channelId: 'c1',
      lines: [{ id: 'm1', at: Date.UTC(2026, 0, 1, 12, 5), from: name, mine: false, text: 'gg' }],
    }
    return social
  }

  it('opens the friend a row names, and the back button leaves it', async () => {
    const social = conversationWith('Tanya')
    const open = vi.spyOn(social, 'openDirect').mockResolvedValue('c1')
    const { wrapper } = await rail()
    await rowOf(wrapper, 'Tanya').find('.rail-friend-open').trigger('click')
    await flushPromises()
    expect([useDesktopStore().chatWith, social.activeChat, open.mock.calls]).toEqual(['u-Tanya', 'u-Tanya', [['u-Tanya']]])
    expect(wrapper.findAll('.rail-back > *').map((part) => part.text())).toEqual(['', 'Back', 'Tanya'])
    expect(wrapper.find('.chat-line').text()).toContain('Tanya: gg')
    expect(wrapper.find('.chat-input input').attributes('placeholder')).toBe('Write a message')
    expect(wrapper.find('.rail-friends').isVisible()).toBe(false)
    await wrapper.find('.rail-back').trigger('click')
    expect([useDesktopStore().chatWith, social.activeChat, wrapper.find('.rail-friends').isVisible()]).toEqual(['', '', true])
  })

  it.each([
    ['a failure with a code', codeError('channel_unavailable'), 'Chat channel unavailable'],
    ['any other failure', new TypeError('Failed to fetch'), 'Network error'],
  ])('a send that meets %s toasts it and keeps the text', async (_name, failure, text) => {
    const social = conversationWith('Tanya')
    vi.spyOn(social, 'openDirect').mockResolvedValue('c1')
    const send = vi.spyOn(social, 'sendDirect').mockRejectedValue(failure)
    useDesktopStore().chatWith = 'u-Tanya'
    const { wrapper } = await rail()
    await wrapper.find('.chat-input input').setValue('once more?')
    await wrapper.find('.chat-input').trigger('submit')
    await flushPromises()
    expect(send).toHaveBeenCalledWith('u-Tanya', 'once more?')
    expect(toasts()).toEqual([['error', text]])
    expect(wrapper.find<HTMLInputElement>('.chat-input input').element.value).toBe('once more?')
  })

  it('counts the conversation on screen only while the friends tab shows it in a shown window', async () => {
    const social = conversationWith('Tanya')
    vi.spyOn(social, 'openDirect').mockResolvedValue('c1')
    let state: DocumentVisibilityState = 'visible'
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => state)
    const desktop = useDesktopStore()
    desktop.chatWith = 'u-Tanya'
    await rail()
    expect(social.activeChat).toBe('u-Tanya')
    desktop.railTab = 'chat'
    await flushPromises()
    expect(social.activeChat).toBe('')
    desktop.railTab = 'friends'
    await flushPromises()
    state = 'hidden'
    document.dispatchEvent(new Event('visibilitychange'))
    await flushPromises()
    expect(social.activeChat).toBe('')
    social.unread['u-Tanya'] = 2
    state = 'visible'
    document.dispatchEvent(new Event('visibilitychange'))
    await flushPromises()
    expect([social.activeChat, social.unread['u-Tanya']]).toEqual(['u-Tanya', 0])
  })

  it('toasts a conversation that cannot be opened', async () => {
    const social = conversationWith('Tanya')
    vi.spyOn(social, 'openDirect').mockRejectedValue(codeError('channel_unavailable'))
    useDesktopStore().chatWith = 'u-Tanya'
    await rail()
    expect(toasts()).toEqual([['error', 'Chat channel unavailable']])
  })

  it('beside the room page: no lobby chat tab, and folding hides the conversation', async () => {
    const social = conversationWith('Tanya')
    const open = vi.spyOn(social, 'openDirect').mockResolvedValue('c1')
    const desktop = useDesktopStore()
    desktop.friendsOpen = true
    desktop.railTab = 'chat'
    desktop.chatWith = 'u-Tanya'
    const { wrapper } = await rail(true, `/rooms/${myRoom}`)
    expect(wrapper.findAll('.rail-tabs button').map((tab) => [tab.text(), tab.classes().includes('on')])).toEqual([
      ['Friends · 1 online', true],
      ['Hide friends', false],
    ])
    expect(social.activeChat).toBe('u-Tanya')
    await wrapper.find('.rail-fold').trigger('click')
    expect([desktop.friendsOpen, social.activeChat, desktop.chatWith]).toEqual([false, '', 'u-Tanya'])
    expect(wrapper.find('.rail-back').exists()).toBe(false)
    // Unfolded again, the same conversation comes back.
    desktop.friendsOpen = true
    await flushPromises()
    expect([social.activeChat, open.mock.calls.length]).toEqual(['u-Tanya', 2])
  })
})

describe('invitations', () => {
  it('lists them above the tab content; Join dismisses and goes to the room, Close dismisses', async () => {
    const social = useSocialStore()
    social.invites = [
      { id: 'n1', roomId: otherRoom, roomName: 'Tank rush', from: 'Tanya', at: 0 },
      { id: 'n2', roomId: myRoom, roomName: 'Naval', from: 'Boris', at: 0 },
    ]
    const { wrapper, router } = await rail()
    const push = vi.spyOn(router, 'push')
    const invites = () => wrapper.findAll('.rail-invite')
    expect(invites().map((invite) => invite.find('p').text())).toEqual(['\u2068Tanya\u2069 invited you to "\u2068Tank rush\u2069"', '\u2068Boris\u2069 invited you to "\u2068Naval\u2069"'])
    await invites()[1]!.findAll('button')[1]!.trigger('click')
    await invites()[0]!.findAll('button')[0]!.trigger('click')
    await flushPromises()
    expect(social.invites).toEqual([])
    expect(push.mock.calls).toEqual([[{ name: 'room', params: { id: otherRoom } }]])
  })
})

describe('the lobby chat', () => {
  it('joins the lobby chat when the session comes online and none is joined', async () => {
    const lobby = useLobbyStore()
    const join = vi.spyOn(lobby, 'joinChat').mockRejectedValue(new Error('socket closed'))
    const session = useSessionStore()
    await rail()
    expect(join).not.toHaveBeenCalled()
    session.status = 'online'
    await flushPromises()
    session.status = 'reconnecting'
    await flushPromises()
    lobby.channel = { id: 'lobby' } as typeof lobby.channel
    session.status = 'online'
    await flushPromises()
    expect(join).toHaveBeenCalledTimes(1)
    expect(toasts()).toEqual([])
  })

  it("shows the lines without blocked players', coloured, with the other users' names clickable", async () => {
    useSessionStore().status = 'online'
    const lobby = useLobbyStore()
    lobby.channel = { id: 'lobby' } as typeof lobby.channel
    lobby.chat = [
      { id: 'l1', at: 0, userId: 'u-Tanya', name: 'Tanya', text: 'hi all' },
      { id: 'l2', at: 0, userId: 'u-Troll', name: 'Troll', text: 'spam' },
      { id: 'l3', at: 0, userId: 'me', name: 'Me', text: 'hello' },
    ]
    friends({ Troll: {} }, 3)
    useDesktopStore().railTab = 'chat'
    const send = vi.spyOn(lobby, 'sendChat').mockResolvedValue()
    const { wrapper } = await rail()
    const names = wrapper.findAll('.chat-name').map((name) => [name.element.tagName, name.classes().join(' '), name.text()])
    expect(names).toEqual([
      ['BUTTON', 'chat-name name-blue', 'Tanya:'],
      ['SPAN', 'chat-name name-red', 'Me:'],
    ])
    expect(wrapper.find('.chat-input input').attributes('placeholder')).toBe('Message the lobby')
    await wrapper.find('.chat-input input').setValue('gl hf')
    await wrapper.find('.chat-input').trigger('submit')
    expect(send).toHaveBeenCalledWith('gl hf')
  })

  it('shows the empty hint without lines', async () => {
    useDesktopStore().railTab = 'chat'
    const { wrapper } = await rail()
    expect(wrapper.find('.chat-empty').text()).toContain('Lobby chat is not saved')
  })
})

it('signed out, asks the user to sign in', async () => {
  useSessionStore().session = null
  const { wrapper } = await rail()
  expect(wrapper.find('.empty-title').text()).toBe('Sign in to play with friends')
  expect(wrapper.find('a').attributes('href')).toBe('/login')
  expect(wrapper.find('.rail-tabs').exists()).toBe(false)
})
