import { afterEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import DesktopApp from '../../app/DesktopApp.vue'
import { useDesktopStore } from '../../shared/desktopStore'
import { useGameStore } from '../../game/gameStore'
import { useSessionStore } from '../../net/sessionStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'

const mounted: VueWrapper[] = []

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  delete window.__QELM__
  localStorage.clear()
})

/** The frame at a route, the game store initialised or not and its resources ready or not. */
async function appAt(path: string, initialized = false, ready = false) {
  window.__QELM__ = { invoke: async () => null, listen: async () => () => undefined }
  const pinia = createPinia()
  setActivePinia(pinia)
  const game = useGameStore()
  Object.assign(game, { initialized, resources: { ready } })
  vi.spyOn(game, 'init').mockResolvedValue(game.resources)
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(DesktopApp, {
    global: { plugins: [router, i18n, pinia], stubs: { RouterView: { template: '<p class="routed" />' } } },
  })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

describe('DesktopApp', () => {
  it.each([
    // route, game store initialised, resources ready, set-up skipped -> frame
    ['/leaderboard', false, false, false, 'shell'],
    ['/login', false, false, false, 'bare'],
    ['/reset', true, true, false, 'bare'],
    ['/nowhere', true, true, false, 'bare'],
    ['/leaderboard', true, false, false, 'bare'],
    ['/leaderboard', true, false, true, 'shell'],
    ['/leaderboard', true, true, false, 'shell'],
  ])('at %s (initialised %s, ready %s, skipped %s) shows the %s frame', async (path, gameInitialised, resourcesReady, skipped, frame) => {
    localStorage.setItem('qelm.desktop', JSON.stringify({ setupSkipped: skipped }))
    const wrapper = await appAt(path, gameInitialised, resourcesReady)
    expect(wrapper.find('.desk-bare').exists()).toBe(frame === 'bare')
    expect(wrapper.find('.desk-bar').exists()).toBe(frame === 'shell')
    if (frame === 'bare') {
      const strip = wrapper.find('.desk-bare-bar')
      expect(strip.attributes('data-qelm-drag-region')).toBe('')
      expect(strip.element.children).toHaveLength(1)
      expect(strip.find('.win-controls').exists()).toBe(true)
    }
    // The first-run set-up stands in for the routed page.
    const setup = gameInitialised && !resourcesReady && !skipped
    expect(wrapper.find('.first-run').exists()).toBe(setup)
    expect(wrapper.find('.routed').exists()).toBe(!setup)
  })

  it('shows the settings dialog while a tab is open', async () => {
    const wrapper = await appAt('/leaderboard')
    expect(wrapper.find('.settings-window').exists()).toBe(false)
    useDesktopStore().settingsTab = 'alerts'
    await flushPromises()
    expect(wrapper.find('.settings-window').exists()).toBe(true)
    useDesktopStore().settingsTab = ''
    await flushPromises()
    expect(wrapper.find('.settings-window').exists()).toBe(false)
  })
})

describe('DesktopApp on a change of user', () => {
  it("clears the last campaign's result when the user signs out", async () => {
    await appAt('/solo', true, true)
    const game = useGameStore()
    const session = useSessionStore()
    session.$patch({ session: { token: 't', refresh_token: 'r', user_id: 'u1', username: 'Hana' } as never })
    await flushPromises()
    game.campaignReport = { result: 'won', exit_code: 0 }
    await flushPromises()
    session.$patch({ session: null })
    await flushPromises()
    expect(game.campaignReport).toBeNull()
  })

  it.each([
    ['the same user', 'u1', 'u-tanya'],
    ['another user', 'u2', ''],
  ])('after signing out, %s signs in: the rail holds the conversation %j', async (_name, next, held) => {
    // The app's own stores: a page of an earlier test may still make its store active.
    const pinia = (await appAt('/lobby', true, true)).vm.$pinia
    const session = useSessionStore(pinia)
    const desktop = useDesktopStore(pinia)
    const signIn = (user: string) => session.$patch({ session: { token: 't', refresh_token: 'r', user_id: user, username: user } as never })
    signIn('u1')
    await flushPromises()
    desktop.chatWith = 'u-tanya'
    session.$patch({ session: null })
    await flushPromises()
    signIn(next)
    expect(desktop.chatWith).toBe(held)
  })
})
