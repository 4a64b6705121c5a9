import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import PlayView from '../../../pages/PlayView.vue'
import { useGameStore } from '../../../game/gameStore'
import { i18n } from '../../../shared/locales'
import { rpcApi } from '../../../net/rpc'
import { useSessionStore } from '../../../net/sessionStore'
import { useToastStore } from '../../../shared/toastStore'
import { useMatchmakingStore } from '../../../play/match/matchmakingStore'
import { useRejoinStore } from '../../../play/rejoin/rejoinStore'
import { useLobbyStore } from '../../../play/lobby/lobbyStore'
import { parseRoomLabel, type RoomLabel } from '../../../play/lobby/roomLabel'
import RoomRow from '../../../play/lobby/RoomRow.vue'
import { useRoomStore } from '../../../play/room/roomStore'
import { useSocialStore } from '../../../play/social/socialStore'
import { useDesktopStore } from '../../../shared/desktopStore'
import { routes } from '../../../app/routes'
import { until } from '../support/engineBridge'

const room = (id: string, fields: Record<string, unknown> = {}): RoomLabel =>
  parseRoomLabel(id, JSON.stringify({ v: 1, name: id, map: 'a'.repeat(64), map_name: 'Map', game_mode: 1, host: 'hana', players: 1, max: 4, phase: 'open', mode: 'normal', locked: false, build: 'b1', ...fields }), 0)!

const mounted: VueWrapper[] = []
let router: Router
let joins: [string, string][]
let leaves: number
let pushed: unknown[]

beforeEach(() => {
  i18n.global.locale.value = 'en'
  localStorage.clear()
  setActivePinia(createPinia())
  joins = []
  leaves = 0
  pushed = []
  const game = useGameStore()
  game.init = vi.fn(async () => ({ ready: true, reason: '' }))
  game.identify = vi.fn(async () => 'b1')
  game.build = 'b1'
  game.resources = { ready: true, reason: '' }
  const lobby = useLobbyStore()
  lobby.watch = vi.fn(async () => undefined)
  lobby.unwatch = vi.fn(async () => undefined)
  lobby.refresh = vi.fn(async () => undefined)
  lobby.loadStats = vi.fn(async () => undefined)
  lobby.loaded = true
  const rooms = useRoomStore()
  rooms.join = vi.fn(async (id: string, password = '') => {
    joins.push([id, password])
    rooms.roomId = id
  })
  rooms.leave = vi.fn(async () => {
    leaves++
    rooms.roomId = ''
  })
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

async function lobbyPage(rooms: RoomLabel[], query = {}) {
  useLobbyStore().rooms = rooms
  router = createRouter({ history: createMemoryHistory(), routes })
  await router.push({ name: 'lobby', query })
  // The room page itself is not part of these tests.
  vi.spyOn(router, 'push').mockImplementation(async (to) => {
    pushed.push(to)
    return undefined
  })
  const wrapper = mount(PlayView, { global: { plugins: [router, i18n] }, attachTo: document.body })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

const toasts = () => useToastStore().toasts.map((toast) => toast.text)
const button = (wrapper: VueWrapper, text: string) => wrapper.findAll('button').find((b) => b.text() === text)!
const rows = (wrapper: VueWrapper) => wrapper.findAll('tbody tr[data-room]').map((row) => `${row.attributes('data-room')}|${row.find('td.end').text()}`)

describe('the room list', () => {
  it('leaves out ranked rooms, puts other builds last and marks them, and tells how many there are', async () => {
    const wrapper = await lobbyPage([room('old', { build: 'b0', players: 3 }), room('ranked', { mode: 'ranked' }), room('full', { players: 4 }), room('free'), room('game', { phase: 'playing' })])
    expect(rows(wrapper)).toEqual(['free|Join', 'full|Spectate', 'game|In progress', 'old|Other version'])
    expect(wrapper.find('.other-build-note').text()).toBe('1 room runs another version; update to join it')
    expect(wrapper.findAll('.pill').map((pill) => pill.text())).toEqual(['Waiting', 'Full', 'Playing', 'Waiting'])
  })

  it('names the friends in a room and redraws, once a frame, only the rows whose friends changed', async () => {
    const frames: Array<() => void> = []
    vi.stubGlobal('requestAnimationFrame', (step: () => void) => frames.push(step))
    const social = useSocialStore()
    social.friends = [{ user: { id: 'u1', username: 'Tanya' }, state: 0 }, { user: { id: 'u2', username: 'Boris' }, state: 0 }]
    social.rooms = { u1: 'r1' }
    const wrapper = await lobbyPage([room('r1', { players: 3 }), room('r2', { players: 2 }), room('r3')])
    const subs = () => wrapper.findAll('.room-sub').map((sub) => sub.text())
    expect(subs()).toEqual(['Host: \u2068hana\u2069 · Friends here: \u2068Tanya\u2069', 'Host: \u2068hana\u2069', 'Host: \u2068hana\u2069'])
    const draws = wrapper.findAllComponents(RoomRow).map((row) => {
      const instance = row.vm.$ as unknown as { render: (...args: unknown[]) => unknown }
      const render = instance.render
      const count = { n: 0 }
      instance.render = (...args) => {
        count.n++
        return render(...args)
      }
      return count
    })
    social.rooms = { u1: 'r1', u2: 'r2' }
    await flushPromises()
    social.rooms = { u1: 'r1', u2: 'r2', u3: 'elsewhere' }
    await flushPromises()
    expect(subs()[1]).toBe('Host: \u2068hana\u2069')
    for (const step of frames.splice(0)) step()
    await flushPromises()
    expect(subs()).toEqual(['Host: \u2068hana\u2069 · Friends here: \u2068Tanya\u2069', 'Host: \u2068hana\u2069 · Friends here: \u2068Boris\u2069', 'Host: \u2068hana\u2069'])
    expect(draws.map((count) => count.n)).toEqual([0, 1, 0])
  })

  it('joins the names of the friends in a room as the locale joins a list', async () => {
    const social = useSocialStore()
    social.friends = [{ user: { id: 'u1', username: 'Tanya' }, state: 0 }, { user: { id: 'u2', username: 'Boris' }, state: 0 }]
    social.rooms = { u1: 'r1', u2: 'r1' }
    const wrapper = await lobbyPage([room('r1', { players: 3 })])
    expect(wrapper.find('.room-sub').text()).toBe('Host: \u2068hana\u2069 · Friends here: \u2068Tanya\u2069 and \u2068Boris\u2069')
  })

  it('shows the failed state with a retry that refreshes', async () => {
    const lobby = useLobbyStore()
    lobby.error = 'rooms_unavailable'
    const wrapper = await lobbyPage([])
    expect(wrapper.find('.empty-state').text()).toContain('Rooms could not be loaded')
    const refreshes = vi.mocked(lobby.refresh).mock.calls.length
    await button(wrapper, 'Try again').trigger('click')
    expect(vi.mocked(lobby.refresh).mock.calls.length).toBe(refreshes + 1)
  })
})

describe('joining from the list', () => {
  it('asks for the password of a locked room and joins with it, leaving the joined room first', async () => {
    useRoomStore().roomId = 'before'
    const wrapper = await lobbyPage([room('locked', { locked: true })])
    await button(wrapper, 'Join').trigger('click')
    expect(joins).toEqual([])
    const input = document.body.querySelector<HTMLInputElement>('input[type=password]')!
    input.value = 'secret'
    input.dispatchEvent(new Event('input'))
    document.body.querySelector<HTMLFormElement>('.modal form')!.dispatchEvent(new Event('submit'))
    await until(() => pushed.length > 0)
    expect([leaves, joins, pushed]).toEqual([1, [['locked', 'secret']], [{ name: 'room', params: { id: 'locked' } }]])
    expect(document.body.querySelector('.modal')).toBeNull()
  })

  it('shows a failed join as a toast and stays', async () => {
    vi.mocked(useRoomStore().join).mockRejectedValueOnce(new Error('room_full'))
    const wrapper = await lobbyPage([room('one')])
    await button(wrapper, 'Join').trigger('click')
    await flushPromises()
    expect([toasts(), pushed]).toEqual([['The room is full'], []])
  })

  it('quick join takes the first free room of the own build in room order', async () => {
    const wrapper = await lobbyPage([room('two', { players: 2 }), room('three', { players: 3, build: 'b0' }), room('locked', { players: 3, locked: true }), room('one')])
    await button(wrapper, 'Join a game').trigger('click')
    await until(() => pushed.length > 0)
    expect(joins).toEqual([['two', '']])
  })

  it('quick join with no free room says so and opens the create dialog', async () => {
    const wrapper = await lobbyPage([room('full', { players: 4 }), room('locked', { locked: true }), room('old', { build: 'b0' }), room('game', { phase: 'playing' })])
    await button(wrapper, 'Join a game').trigger('click')
    await vi.waitFor(() => expect(document.body.querySelector('.modal')).not.toBeNull(), { timeout: 10000 })
    expect(toasts()).toEqual(['No room to walk into right now: open one'])
    expect(document.body.querySelector('.modal h2')!.textContent).toBe(i18n.global.t('create.title'))
    expect(joins).toEqual([])
  })
})

describe('the quick start', () => {
  function searchSpy() {
    const matchmaking = useMatchmakingStore()
    const search = vi.fn(async (queue: string, _rating: number) => {
      matchmaking.queue = queue
      matchmaking.ticket = 't1'
      matchmaking.since = Date.now()
    })
    matchmaking.search = search
    return search
  }

  it('searches the chosen queue with its rating once a new game may begin', async () => {
    const session = useSessionStore()
    session.current = vi.fn(async () => ({}) as never)
    vi.spyOn(rpcApi, 'standings').mockResolvedValue({ standings: [{ queue: '2v2', rating: 1633.6, rank: 4, wins: 3, losses: 1, games: 4 }] })
    const search = searchSpy()
    const rejoin = useRejoinStore()
    rejoin.clearForNewGame = vi.fn(async () => false)
    const wrapper = await lobbyPage([], { mode: 'match' })
    expect(wrapper.findAll('.quick-start .desk-seg')[1]!.findAll('button').map((b) => b.text())).toEqual(['1v1 · 1500', '2v2 · 1634'])
    await button(wrapper, '2v2 · 1634').trigger('click')
    expect(wrapper.find('.quick-hint').text()).toBe('Rank 4 · 3W 1L · 75%')
    await button(wrapper, 'Find a match').trigger('click')
    await flushPromises()
    expect(search).not.toHaveBeenCalled()
    rejoin.clearForNewGame = vi.fn(async () => true)
    await button(wrapper, 'Find a match').trigger('click')
    await flushPromises()
    expect(search).toHaveBeenCalledWith('2v2', 1634)
    expect(wrapper.find('.quick-searching').text()).toContain('Searching… 0:00')
    expect(button(wrapper, '1v1 · 1500').attributes('disabled')).toBeDefined()
  })

  it('starts the search the tray asked for, and empties the request', async () => {
    const search = searchSpy()
    useDesktopStore().pendingSearch = '2v2'
    await lobbyPage([])
    await until(() => search.mock.calls.length > 0)
    expect([search.mock.calls[0], useDesktopStore().pendingSearch]).toEqual([['2v2', 1500], ''])
  })

  it('offers the settings instead while the engine is not ready', async () => {
    useGameStore().resources = { ready: false, reason: 'no_retail' }
    const wrapper = await lobbyPage([])
    expect(wrapper.find('.quick-hint').text()).toBe('Choose your game folder to play')
    expect(wrapper.find('.readiness').exists()).toBe(true)
    await button(wrapper, 'Open settings').trigger('click')
    expect(useDesktopStore().settingsTab).toBe('advanced')
  })

  it('before the first readiness answer neither offers play nor asks for the folder', async () => {
    useGameStore().resources = { ready: false, reason: 'loading' }
    const wrapper = await lobbyPage([])
    expect(wrapper.find('.quick-hint').text()).toBe('Loading…')
    expect(wrapper.find('.quick-start .btn-primary').text()).toBe('Create room')
    expect(wrapper.find('.quick-start .btn-primary').attributes('disabled')).toBeDefined()
    expect(button(wrapper, 'Open settings')).toBeUndefined()
    expect(wrapper.find('.readiness').text()).not.toMatch(/first|done/)
    useGameStore().resources = { ready: true }
    await flushPromises()
    expect(wrapper.find('.quick-start .btn-primary').attributes('disabled')).toBeUndefined()
  })
})
