import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import StatusBar from '../../app/StatusBar.vue'
import { features } from '../../shared/features'
import { useGameStore } from '../../game/gameStore'
import { useDesktopStore } from '../../shared/desktopStore'
import { useSessionStore } from '../../net/sessionStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { useRoomStore } from '../../play/room/roomStore'
import { useMatchmakingStore } from '../../play/match/matchmakingStore'
import { useToastStore } from '../../shared/toastStore'
import { roomState } from './support/roomFakes'

const initial = { ...features }
const mounted: { unmount: () => void }[] = []

async function barAt(path: string, node = '', prepare = () => {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  useSessionStore().node = node
  prepare()
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(StatusBar, { global: { plugins: [router, i18n, pinia] } })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, items: () => wrapper.findAll('.status-item').map((item) => item.text()) }
}

beforeEach(() => {
  i18n.global.locale.value = 'en'
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  Object.assign(features, initial)
})

describe('StatusBar', () => {
  it('shows readiness, node with rounded ping and the short version', async () => {
    Object.assign(features, { nodeLabel: 'Tokyo', nodePing: 41.6 })
    const { items } = await barAt('/leaderboard')
    const game = useGameStore()
    game.build = 'abcdef0123456789.release'
    await flushPromises()
    expect(items()).toEqual(['Loading…', 'Tokyo · 42 ms', 'Version abcdef012345'])
    features.nodePing = Number.POSITIVE_INFINITY
    game.resources = { ready: true }
    await flushPromises()
    expect(items().slice(0, 2)).toEqual(['Ready to play', 'Tokyo'])
  })

  it('says neither ready nor not ready before the first readiness answer', async () => {
    const { wrapper, items } = await barAt('/lobby')
    const game = useGameStore()
    const readiness = () => [items()[0], wrapper.find('.status-item .dot').classes().join(' ')]
    expect(readiness()).toEqual(['Loading…', 'dot dot-pending'])
    game.resources = { ready: false, reason: 'no_resources', detail: null }
    await flushPromises()
    expect(readiness()).toEqual(['Not ready', 'dot dot-warn'])
    game.resources = { ready: true }
    await flushPromises()
    expect(readiness()).toEqual(['Ready to play', 'dot'])
  })

  it('pings the current node on mount, when the node changes and every 30 s', async () => {
    vi.useFakeTimers()
    const pingNode = vi.fn()
    Object.assign(features, { nodeLabel: 'Asia', pingNode })
    await barAt('/leaderboard', 'tokyo')
    const session = useSessionStore()
    expect(pingNode).toHaveBeenCalledTimes(1)
    // Another node under the same label is still another node.
    session.node = 'seoul'
    await flushPromises()
    expect(pingNode).toHaveBeenCalledTimes(2)
    // A new label for the same node (another locale) is no new node.
    features.nodeLabel = '亚洲'
    await flushPromises()
    expect(pingNode).toHaveBeenCalledTimes(2)
    vi.advanceTimersByTime(29_999)
    expect(pingNode).toHaveBeenCalledTimes(2)
    vi.advanceTimersByTime(1)
    expect(pingNode).toHaveBeenCalledTimes(3)
    session.node = ''
    features.nodeLabel = ''
    await flushPromises()
    vi.advanceTimersByTime(30_000)
    expect(pingNode).toHaveBeenCalledTimes(3)
    vi.useRealTimers()
  })

  it('runs a 1 s clock only while it counts a search or a game', async () => {
    vi.useFakeTimers()
    try {
      Object.assign(features, { pingNode: vi.fn() })
      await barAt('/leaderboard')
      // The 30 s node ping alone.
      expect(vi.getTimerCount()).toBe(1)
      Object.assign(useMatchmakingStore(), { ticket: 't1', since: Date.now() })
      await flushPromises()
      expect(vi.getTimerCount()).toBe(2)
      useMatchmakingStore().ticket = ''
      await flushPromises()
      expect(vi.getTimerCount()).toBe(1)
    } finally {
      vi.useRealTimers()
    }
  })

  it('pings nothing on mount while no node is current', async () => {
    const pingNode = vi.fn()
    Object.assign(features, { pingNode })
    await barAt('/leaderboard')
    expect(pingNode).not.toHaveBeenCalled()
  })

  it('shows the search away from the lobby only, with the time since it began', async () => {
    const searching = () => Object.assign(useMatchmakingStore(), { ticket: 't1', since: Date.now() - 65_000 })
    const away = await barAt('/leaderboard', '', searching)
    expect(away.items()).toContain('Searching 1:05 · Back')
    const lobby = await barAt('/lobby', '', searching)
    expect(lobby.items().some((text) => text.startsWith('Searching'))).toBe(false)
  })

  it('shows the room away from it while not in game, and the game off the play tab', async () => {
    const away = await barAt('/leaderboard')
    const roomStore = useRoomStore()
    roomStore.roomId = 'r1'
    roomStore.room = roomState({ name: 'Night fight' })
    await flushPromises()
    const inRoom = () => away.items().some((text) => text.startsWith('In room'))
    expect(away.items()).toContain('In room \u2068Night fight\u2069 · Back')
    // The room's own phase does not count: only a game of this launcher that is starting or running.
    roomStore.room = roomState({ name: 'Night fight', phase: 'playing' })
    await flushPromises()
    expect(inRoom()).toBe(true)
    useDesktopStore().inGame = true
    await flushPromises()
    expect(inRoom()).toBe(false)
    roomStore.room = null
    useDesktopStore().inGame = false
    await flushPromises()
    expect(inRoom()).toBe(false)
    const room = await barAt('/rooms/r1')
    Object.assign(useRoomStore(), { roomId: 'r1', room: roomState() })
    await flushPromises()
    expect(room.items().some((text) => text.startsWith('In room'))).toBe(false)

    const stats = await barAt('/leaderboard')
    const desktop = useDesktopStore()
    desktop.inGame = true
    desktop.gameSince = Date.now() + 5000
    await flushPromises()
    expect(stats.items()).toContain('In game 0:00 · View')
    const play = await barAt('/lobby')
    useDesktopStore().inGame = true
    await flushPromises()
    expect(play.items().some((text) => text.startsWith('In game'))).toBe(false)
  })

  it.each([
    ['host_left', 'The host closed the room', 'error'],
    ['game_over', 'The game is over and the room has closed', 'info'],
    ['something_else', 'The room was closed', 'error'],
  ])('tells of a room closed with %s while away, then resets the room', async (reason, text, kind) => {
    await barAt('/leaderboard')
    const roomStore = useRoomStore()
    roomStore.room = roomState()
    roomStore.closed = reason
    await flushPromises()
    expect(useToastStore().toasts.map((toast) => [toast.text, toast.kind])).toEqual([[text, kind]])
    expect(roomStore.room).toBeNull()
    expect(roomStore.closed).toBe('')
  })

  it('leaves the closing to the room page, and says nothing of the user leaving', async () => {
    await barAt('/rooms/r1')
    const roomStore = useRoomStore()
    roomStore.closed = 'kicked'
    await flushPromises()
    expect(roomStore.closed).toBe('kicked')
    await barAt('/leaderboard')
    useRoomStore().closed = 'left'
    await flushPromises()
    expect(useToastStore().toasts).toEqual([])
  })
})
