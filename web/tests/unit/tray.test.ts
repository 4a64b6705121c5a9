import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Session } from '@heroiclabs/nakama-js'
import { useDesktopStore } from '../../shared/desktopStore'
import { syncTray, trayLabels, type TrayState } from '../../app/syncTray'
import { useConfirmStore } from '../../shared/confirmStore'
import { useGameStore } from '../../game/gameStore'
import { useSessionStore } from '../../net/sessionStore'
import { useMatchmakingStore } from '../../play/match/matchmakingStore'
import { useRoomStore } from '../../play/room/roomStore'
import { i18n, setLocale } from '../../shared/locales'
import type { EngineBridge } from './support/engineBridge'
import { freshDesktopPage } from './support/desktopPage'

const base: TrayState = { signedIn: true, username: 'alice', ready: true, inGame: false, ticket: '', roomId: '', queue: '2v2' }

afterEach(() => {
  i18n.global.locale.value = 'en'
})

describe('the tray labels', () => {
  it.each([
    // signed in, in game, ticket, room, locale -> status, search
    [false, false, '', '', 'en', 'QELM80Z', null],
    [false, false, '', '', 'zh-CN', 'QELM80Z', null],
    [true, false, '', '', 'en', 'alice · Online', 'Find a 2v2 match'],
    [true, false, '', '', 'zh-CN', 'alice · 在线', '匹配 2v2 对局'],
    [true, false, 't1', '', 'en', 'alice · Searching', null],
    [true, false, 't1', '', 'zh-CN', 'alice · 匹配中', null],
    [true, false, '', 'r1', 'en', 'alice · In a room', null],
    [true, false, 't1', 'r1', 'en', 'alice · Searching', null],
    [true, true, '', '', 'en', 'alice · In game', null],
    [true, true, 't1', 'r1', 'zh-CN', 'alice · 游戏中', null],
  ] as const)('signed in %s, in game %s, ticket %j, room %j, %s: %j, search %j', (signedIn, inGame, ticket, roomId, locale, status, search) => {
    i18n.global.locale.value = locale
    const labels = trayLabels({ ...base, signedIn, inGame, ticket, roomId })
    expect([labels.status, labels.search]).toEqual([status, search])
    expect([labels.open, labels.quit]).toEqual(locale === 'en' ? ['Open QELM80Z', 'Quit'] : ['打开 QELM80Z', '退出'])
  })

  it('offers no search while the game is not ready to play', () => {
    i18n.global.locale.value = 'en'
    expect(trayLabels({ ...base, ready: false }).search).toBeNull()
  })
})

describe('keeping the tray current', () => {
  let bridge: EngineBridge

  beforeEach(() => {
    bridge = freshDesktopPage()
  })

  afterEach(() => {
    delete window.__QELM__
  })

  async function synced() {
    const page = { render: () => null }
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/solo', name: 'solo', component: page },
        { path: '/lobby', name: 'lobby', component: page },
      ],
    })
    await router.push('/solo')
    useSessionStore().session = { user_id: 'u1', username: 'alice' } as Session
    useGameStore().resources = { ready: true }
    syncTray(router)
    await flushPromises()
    const sent = () => bridge.commands('qelm_set_tray').map((args) => args.labels as { status: string; search: string | null })
    return { router, sent }
  }

  it('sends the labels at the start and again on every change of the state or the locale', async () => {
    const { sent } = await synced()
    expect(sent()).toEqual([{ status: 'alice · Online', open: 'Open QELM80Z', search: 'Find a 1v1 match', quit: 'Quit' }])
    const matchmaking = useMatchmakingStore()
    matchmaking.ticket = 't1'
    await flushPromises()
    expect(sent().map((labels) => [labels.status, labels.search])).toEqual([
      ['alice · Online', 'Find a 1v1 match'],
      ['alice · Searching', null],
    ])
    // Nothing the tray shows changed: nothing is sent.
    useDesktopStore().settingsTab = 'client'
    matchmaking.since = 42
    await flushPromises()
    expect(sent()).toHaveLength(2)
    setLocale('zh-CN')
    await flushPromises()
    expect(sent().at(-1)).toEqual({ status: 'alice · 匹配中', open: '打开 QELM80Z', search: null, quit: '退出' })
    matchmaking.ticket = ''
    useRoomStore().roomId = 'r1'
    await flushPromises()
    expect(sent().at(-1)?.status).toBe('alice · 在房间中')
  })

  it('a search from the tray shows the window and hands the queue to the lobby', async () => {
    const { router } = await synced()
    useMatchmakingStore().queue = '2v2'
    bridge.emit('qelm://tray', 'search')
    await flushPromises()
    expect(bridge.invoked.map(([command]) => command)).toContain('qelm_show')
    expect([useDesktopStore().pendingSearch, router.currentRoute.value.name]).toEqual(['2v2', 'lobby'])
  })

  it.each([
    ['a room is joined', () => (useRoomStore().roomId = 'r1')],
    ['a game runs', () => (useDesktopStore().inGame = true)],
    ['a search runs', () => (useMatchmakingStore().ticket = 't1')],
  ])('a search from the tray does nothing while %s', async (_name, busy) => {
    const { router } = await synced()
    busy()
    bridge.emit('qelm://tray', 'search')
    await flushPromises()
    expect(bridge.invoked.map(([command]) => command)).not.toContain('qelm_show')
    expect([useDesktopStore().pendingSearch, router.currentRoute.value.name]).toEqual(['', 'solo'])
  })

  it('quit from the tray runs the quit flow; other choices are the native side\'s', async () => {
    await synced()
    bridge.emit('qelm://tray', 'open')
    bridge.emit('qelm://tray', { id: 'quit' })
    await flushPromises()
    expect(bridge.invoked.map(([command]) => command)).toEqual(['qelm_set_tray'])
    useGameStore().phase = 'running'
    bridge.emit('qelm://tray', 'quit')
    await flushPromises()
    expect(useConfirmStore().pending?.title).toBe('A game is running')
    useConfirmStore().pending!.answer(true)
    await flushPromises()
    expect(bridge.invoked.map(([command]) => command)).toEqual(['qelm_set_tray', 'qelm_show', 'qelm_quit'])
  })
})
