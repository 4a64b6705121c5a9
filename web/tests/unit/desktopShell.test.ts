import { describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Session } from '@heroiclabs/nakama-js'
import DesktopShell from '../../app/DesktopShell.vue'
import { useDesktopStore } from '../../shared/desktopStore'
import { useGameStore } from '../../game/gameStore'
import { useSessionStore } from '../../net/sessionStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { mountedShellParts, waiting } from './support/shellParts'

const mounted = mountedShellParts()

async function shellAt(path: string, signedIn: boolean) {
  window.__QELM__ = { invoke: async () => null, listen: async () => () => undefined }
  const pinia = createPinia()
  setActivePinia(pinia)
  if (signedIn) useSessionStore().session = { user_id: 'u1', username: 'alice' } as Session
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(DesktopShell, {
    slots: { default: () => h('p', { class: 'routed' }, 'page') },
    global: { plugins: [router, i18n, pinia] },
  })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

describe('the title bar', () => {
  it.each([
    // route, signed in -> tabs with their links, the tab marked on
    ['/lobby', true, [['Play', '/lobby'], ['Solo', '/solo'], ['Library', '/maps'], ['Stats', '/stats']], 'Play'],
    ['/rooms/r1', true, [['Play', '/lobby'], ['Solo', '/solo'], ['Library', '/maps'], ['Stats', '/stats']], 'Play'],
    ['/replays', true, [['Play', '/lobby'], ['Solo', '/solo'], ['Library', '/maps'], ['Stats', '/stats']], 'Library'],
    ['/stats/u9', true, [['Play', '/lobby'], ['Solo', '/solo'], ['Library', '/maps'], ['Stats', '/stats']], 'Stats'],
    ['/leaderboard', false, [['Solo', '/solo'], ['Stats', '/leaderboard']], 'Stats'],
    ['/solo', false, [['Solo', '/solo'], ['Stats', '/leaderboard']], 'Solo'],
  ] as const)('at %s signed in %s', async (path, signedIn, tabs, on) => {
    const wrapper = await shellAt(path, signedIn)
    const links = wrapper.findAll('.desk-tab')
    expect(links.map((link) => [link.text(), link.attributes('href')])).toEqual(tabs)
    expect(wrapper.findAll('.desk-tab.on').map((link) => link.text())).toEqual([on])
  })

  it.each([
    [true, 'game'],
    [false, 'client'],
  ] as const)('signed in %s, the settings button opens the %s tab', async (signedIn, tab) => {
    const wrapper = await shellAt('/solo', signedIn)
    expect(wrapper.find('.desk-bar a[href="/login"]').exists()).toBe(!signedIn)
    await wrapper.find('.desk-bar button[aria-label="Settings"]').trigger('click')
    expect(useDesktopStore().settingsTab).toBe(tab)
  })

  it('marks the bar and the gap as drag regions, and nothing inside them', async () => {
    const wrapper = await shellAt('/lobby', true)
    const marked = wrapper.findAll('[data-qelm-drag-region]').map((element) => element.classes()[0])
    expect(marked).toEqual(['desk-bar', 'desk-gap'])
  })
})

describe('covers and the friends rail', () => {
  it('hides the routed page under a cover but keeps it mounted', async () => {
    const wrapper = await shellAt('/lobby', true)
    useGameStore().phase = 'running'
    await flushPromises()
    expect(wrapper.find('.desk-cover').exists()).toBe(true)
    expect(wrapper.find('.routed').exists()).toBe(true)
    expect(wrapper.find('.desk-page').attributes('style')).toContain('display: none')
  })

  it.each([
    // route, friendsOpen, game running -> rail (beside) or folded strip
    ['/lobby', false, false, 'rail'],
    ['/rooms/r1', false, false, 'strip'],
    ['/rooms/r1', true, false, 'rail beside'],
    // A cover over the room page: the rail is not beside the room.
    ['/rooms/r1', false, true, 'rail'],
  ] as const)('at %s unfolded %s game %s: %s', async (path, open, running, expected) => {
    localStorage.setItem('qelm.desktop', JSON.stringify({ friendsOpen: open }))
    const wrapper = await shellAt(path, true)
    localStorage.clear()
    if (running) useGameStore().phase = 'running'
    await flushPromises()
    const rail = wrapper.find('aside.rail')
    const hidden = (rail.attributes('style') ?? '').includes('display: none')
    const shown = !hidden ? (rail.classes().includes('beside') ? 'rail beside' : 'rail') : null
    expect(shown ?? (wrapper.find('.rail-strip').exists() ? 'strip' : 'nothing')).toBe(expected)
  })

  it('counts what waits on the folded strip and unfolds the rail on a click', async () => {
    const wrapper = await shellAt('/rooms/r1', true)
    const strip = () => wrapper.find('.rail-strip')
    expect([strip().classes().includes('waiting'), strip().attributes('title'), strip().find('.badge-dot').exists()]).toEqual([
      false,
      'Show friends',
      false,
    ])
    waiting(1, 2, 4)
    await flushPromises()
    expect([strip().classes().includes('waiting'), strip().attributes('title'), strip().find('.badge-dot').text()]).toEqual([
      true,
      '7 waiting',
      '7',
    ])
    await strip().trigger('click')
    expect(useDesktopStore().friendsOpen).toBe(true)
    expect(wrapper.find('aside.rail.beside').attributes('style') ?? '').not.toContain('display: none')
    expect(strip().exists()).toBe(false)
  })
})
