import { describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import App from '../../app/App.vue'
import { useRoomStore } from '../../play/room/roomStore'
import { roomState } from './support/roomFakes'
import { useAttentionStore } from '../../shared/attentionStore'
import { useSessionStore } from '../../net/sessionStore'
import { useSocialStore } from '../../play/social/socialStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { mountedShellParts, waiting } from './support/shellParts'

const mounted = mountedShellParts()

async function appAt(path: string, desktop = false) {
  if (desktop) window.__QELM__ = { invoke: async () => null, listen: async () => () => undefined }
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(App, {
    global: { plugins: [router, i18n, pinia], stubs: { DesktopApp: true, RouterView: true } },
  })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

describe('the page title', () => {
  it.each([
    // window, route, attention headline, [invitations, friend requests, unread messages] -> title
    ['browser', '/leaderboard', '', [0, 0, 0], 'Leaderboard · QELM80Z'],
    ['browser', '/leaderboard', '', [1, 1, 1], '(3) Leaderboard · QELM80Z'],
    ['browser', '/leaderboard', 'Match found', [1, 1, 1], '【Match found】Leaderboard · QELM80Z'],
    ['desktop', '/leaderboard', 'Match found', [0, 2, 1], '(3) Leaderboard · QELM80Z'],
    ['browser', '/oauth/google/callback', '', [0, 0, 2], '(2) QELM80Z'],
  ] as const)('%s at %s, headline %j, waiting %j -> %s', async (where, path, headline, [invites, incoming, unreadTotal], expected) => {
    await appAt(path, where === 'desktop')
    waiting(invites, incoming, unreadTotal)
    useAttentionStore().headline = headline
    await flushPromises()
    expect(document.title).toBe(expected)
  })

  it('follows the waiting count and the locale', async () => {
    await appAt('/leaderboard')
    waiting(0, 0, 2)
    await flushPromises()
    expect(document.title).toBe('(2) Leaderboard · QELM80Z')
    i18n.global.locale.value = 'zh-CN'
    await flushPromises()
    expect(document.title).toBe('(2) 排行榜 · QELM80Z')
  })
})

describe('presence', () => {
  it('publishes the state whenever it or the connection changes, while online only', async () => {
    const publish = vi.fn()
    await appAt('/leaderboard')
    useSocialStore().setStatus = publish
    const session = useSessionStore()
    expect(publish).not.toHaveBeenCalled()
    session.status = 'online'
    await flushPromises()
    const room = useRoomStore()
    Object.assign(room, { roomId: 'r1', room: roomState({ phase: 'open' }) })
    await flushPromises()
    room.room = roomState({ phase: 'connecting' })
    await flushPromises()
    session.status = 'offline'
    await flushPromises()
    room.roomId = ''
    await flushPromises()
    expect(publish.mock.calls).toEqual([
      ['online', null],
      ['room', 'r1'],
      ['in_game', 'r1'],
    ])
  })
})
