import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import Avatar from '../../shared/widgets/Avatar.vue'
import EmptyState from '../../shared/widgets/EmptyState.vue'
import SectionTabs from '../../shared/widgets/SectionTabs.vue'
import ToastHost from '../../shared/widgets/ToastHost.vue'
import { useToastStore } from '../../shared/toastStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { isolate } from '../../shared/isolate'

beforeEach(() => setActivePinia(createPinia()))

describe('ToastHost', () => {
  it('lists toasts in a polite region, announces errors and dismisses on click', async () => {
    const wrapper = mount(ToastHost)
    const toast = useToastStore()
    toast.show('Saved', 'success')
    toast.show('Failed', 'error')
    await nextTick()
    expect(wrapper.attributes('aria-live')).toBe('polite')
    const items = wrapper.findAll('.toast')
    expect(items.map((item) => [item.text(), item.classes().includes('error'), item.attributes('role')])).toEqual([
      ['Saved', false, undefined],
      ['Failed', true, 'alert'],
    ])
    await items[0]!.trigger('click')
    expect(wrapper.findAll('.toast').map((item) => item.text())).toEqual(['Failed'])
  })

  it('draws only the newest toasts that can fit in the window', async () => {
    const wrapper = mount(ToastHost)
    const toast = useToastStore()
    for (let n = 1; n <= 40; n++) toast.show(`Message ${n}`)
    await nextTick()
    const fitting = Math.ceil(window.innerHeight / 50)
    const drawn = wrapper.findAll('.toast').map((item) => item.text())
    expect(drawn).toEqual(Array.from({ length: fitting }, (_, i) => `Message ${41 - fitting + i}`))
    expect(toast.toasts.length).toBe(40)
  })
})

describe('SectionTabs', () => {
  async function tabsAt(path: string, tabs: { to: string; label: string }[]) {
    const router = createRouter({ history: createMemoryHistory(), routes })
    await router.push(path)
    return mount(SectionTabs, { props: { tabs }, global: { plugins: [router, i18n] } })
  }

  it('marks the current route and hides a single tab', async () => {
    i18n.global.locale.value = 'en'
    const two = await tabsAt('/leaderboard', [
      { to: 'stats', label: 'desk.stats.mine' },
      { to: 'leaderboard', label: 'desk.stats.board' },
    ])
    expect(two.findAll('a').map((a) => [a.text(), a.classes().includes('on')])).toEqual([
      ['My stats', false],
      ['Leaderboard', true],
    ])
    const one = await tabsAt('/leaderboard', [{ to: 'leaderboard', label: 'desk.stats.board' }])
    expect(one.find('nav').exists()).toBe(false)
  })
})

describe('Avatar and EmptyState', () => {
  it('shows initials on the name colour with the name as tooltip', () => {
    const avatar = mount(Avatar, { props: { id: '', name: 'c', large: true } })
    expect(avatar.text()).toBe('C')
    expect(avatar.classes()).toEqual(['avatar', 'amber', 'lg'])
    expect(avatar.attributes('title')).toBe('c')
  })

  it('announces an error state as an alert', () => {
    const state = mount(EmptyState, { props: { title: 'Nothing', hint: 'Try later', error: true } })
    expect(state.attributes('role')).toBe('alert')
    expect(state.find('.empty-hint').text()).toBe('Try later')
  })
})

describe('isolate', () => {
  it.each([
    ['Eve', '\u2068Eve\u2069'],
    ['Eve\u202e', '\u2068Eve\u202e\u2069'],
    // Its own isolate marks would close the isolate early or keep it open: they are dropped.
    ['Eve\u2069\u202e', '\u2068Eve\u202e\u2069'],
    ['\u2067Eve\u2066', '\u2068Eve\u2069'],
    ['', '\u2068\u2069'],
  ])('%j -> %j', (text, isolated) => {
    expect(isolate(text)).toBe(isolated)
  })
})
