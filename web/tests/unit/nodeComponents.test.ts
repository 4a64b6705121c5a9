import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import ConnectionBanner from '../../net/ConnectionBanner.vue'
import NodeSwitcher from '../../app/NodeSwitcher.vue'
import NodeSwitchDialog from '../../net/NodeSwitchDialog.vue'
import { useSessionStore, type SessionStatus } from '../../net/sessionStore'
import { features } from '../../shared/features'
import { useRoomStore } from '../../play/room/roomStore'
import { useGameStore } from '../../game/gameStore'
import { i18n } from '../../shared/locales'
import { token } from './support/tokens'
import { Session } from '@heroiclabs/nakama-js'

const nodes = [
  { name: 'n1', url: 'http://n1.test', label: { en: 'Europe' } },
  { name: 'n2', url: 'http://n2.test', label: { en: 'Asia' } },
]

beforeEach(() => {
  setActivePinia(createPinia())
  i18n.global.locale.value = 'en'
  vi.stubGlobal('fetch', vi.fn(async (input: RequestInfo | URL) => new Response('{}', { status: String(input).includes('n2') ? 503 : 200 })))
})

afterEach(() => {
  document.body.innerHTML = ''
  vi.unstubAllGlobals()
})

function signedIn(status: SessionStatus) {
  const session = useSessionStore()
  session.session = Session.restore(token('u1', Date.now() + 3600000), token('u1', Date.now() + 86400000))
  session.status = status
  return session
}

describe('ConnectionBanner', () => {
  it.each([
    ['online', null],
    ['offline', 'Connecting to the server…'],
    ['connecting', 'Connecting to the server…'],
    ['reconnecting', 'Connection lost, reconnecting…'],
    ['replaced', 'This account is in use in another window or device'],
  ] as const)('%s', async (status, text) => {
    signedIn(status)
    const wrapper = mount(ConnectionBanner, { global: { plugins: [i18n] } })
    const banner = wrapper.find('.conn-banner')
    expect(banner.exists() ? banner.find('span').text() : null).toBe(text)
    if (text) expect(banner.classes()).toContain(status)
    expect(wrapper.find('button').exists()).toBe(status === 'replaced')
  })

  it.each([
    ['the browser page says so', false, 'This launcher is out of date. Reload the page or update the client'],
    ['the launcher window shows nothing', true, null],
  ] as const)('an outdated launcher: %s, whatever the connection', (_name, desktop, text) => {
    if (desktop) window.__QELM__ = { invoke: async () => null, listen: async () => () => undefined }
    try {
      const session = signedIn('reconnecting')
      session.config = { min_launcher: 3 }
      const wrapper = mount(ConnectionBanner, { global: { plugins: [i18n] } })
      const banners = wrapper.findAll('.conn-banner')
      expect(banners.map((banner) => banner.text())).toEqual(text ? [text] : [])
    } finally {
      delete window.__QELM__
    }
  })

  it('"use here" takes the connection over; signed out there is no banner', async () => {
    const session = signedIn('replaced')
    const takeOver = vi.spyOn(session, 'takeOver').mockResolvedValue()
    const wrapper = mount(ConnectionBanner, { global: { plugins: [i18n] } })
    await wrapper.find('button').trigger('click')
    expect(takeOver).toHaveBeenCalledTimes(1)
    session.session = null
    await nextTick()
    expect(wrapper.find('.conn-banner').exists()).toBe(false)
  })
})

describe('NodeSwitcher', () => {
  function switcher() {
    return mount(NodeSwitcher, { attachTo: document.body, global: { plugins: [i18n] } })
  }

  it('is not shown with one node', () => {
    const session = useSessionStore()
    session.nodes = [nodes[0]!]
    session.node = 'n1'
    expect(switcher().html()).toBe('<!--v-if-->')
  })

  const menu = () => document.querySelector('[role=listbox]')
  const menuItems = () => [...document.querySelectorAll<HTMLElement>('[role=listbox] [role=option]')]

  it('lists the nodes with their pings; a silent node cannot be chosen, the current one does nothing', async () => {
    const session = useSessionStore()
    session.nodes = nodes
    session.node = 'n1'
    const choose = vi.spyOn(session, 'chooseNode').mockResolvedValue()
    const wrapper = switcher()
    await wrapper.find('button.select').trigger('click')
    await flushPromises()
    const items = menuItems()
    expect(items.map((i) => i.textContent!.replace(/\d+ ms/, 'N ms').replace(/\s+/g, ''))).toEqual(['EuropeNms', 'AsiaThisserverisnotavailable'])
    expect(items.map((i) => [i.getAttribute('aria-selected'), i.getAttribute('aria-disabled')])).toEqual([['true', null], ['false', 'true']])
    items[1]!.click()
    await nextTick()
    expect(menu()).not.toBeNull()
    items[0]!.click()
    await flushPromises()
    expect(choose).not.toHaveBeenCalled()
    expect(menu()).toBeNull()
    wrapper.unmount()
  })

  it.each([
    ['moves there', null, null],
    ['shows the code it failed with', new Error('network_error'), 'Network error'],
    ['shows the code of a failure that is not one', new TypeError('Failed to fetch'), 'Network error'],
  ] as const)('choosing another node %s', async (_name, failure, toastText) => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })))
    const session = useSessionStore()
    session.nodes = nodes
    session.node = 'n1'
    let finish: () => void = () => undefined
    const choose = vi.spyOn(session, 'chooseNode').mockImplementation(
      () => new Promise<void>((resolve, reject) => (finish = () => (failure ? reject(failure) : resolve()))),
    )
    const wrapper = switcher()
    const button = wrapper.find('button.select')
    await button.trigger('click')
    await flushPromises()
    menuItems()[1]!.click()
    expect(choose).toHaveBeenCalledWith('n2')
    await nextTick()
    expect(menu()).toBeNull()
    expect(button.attributes('disabled')).toBeDefined()
    await button.trigger('click') // a click while the switch runs opens nothing
    expect(menu()).toBeNull()
    finish()
    await flushPromises()
    expect(button.attributes('disabled')).toBeUndefined()
    const { useToastStore } = await import('../../shared/toastStore')
    expect(useToastStore().toasts.map((t) => [t.text, t.kind])).toEqual(toastText ? [[toastText, 'error']] : [])
    wrapper.unmount()
  })

  it('is worked by keys: the list opens on the current node, moves, chooses, and Escape closes only the list', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })))
    const session = useSessionStore()
    session.nodes = [...nodes, { name: 'n3', url: 'http://n3.example', label: { en: 'America' } }]
    session.node = 'n2'
    const choose = vi.spyOn(session, 'chooseNode').mockResolvedValue()
    const outside = vi.fn()
    document.addEventListener('keydown', outside)
    const wrapper = switcher()
    await flushPromises()
    const button = wrapper.find('button.select')
    ;(button.element as HTMLElement).focus()
    await button.trigger('keydown', { key: 'ArrowDown' })
    await flushPromises()
    const activeLabel = () => document.querySelector('[role=option].active .popup-label')?.textContent
    expect(activeLabel()).toBe('Asia')
    // The listbox pattern: the focused combobox names the active option, which has an id.
    expect(button.attributes('role')).toBe('combobox')
    expect(document.activeElement).toBe(button.element)
    expect(button.attributes('aria-activedescendant')).toBe(document.querySelector('[role=option].active')!.id)
    await button.trigger('keydown', { key: 'ArrowDown' })
    expect(activeLabel()).toBe('America')
    expect(button.attributes('aria-activedescendant')).toBe(document.querySelector('[role=option].active')!.id)
    await button.trigger('keydown', { key: 'Escape' })
    expect(menu()).toBeNull()
    expect(outside).not.toHaveBeenCalled()
    await button.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    await button.trigger('keydown', { key: 'ArrowDown' })
    await button.trigger('keydown', { key: 'Enter' })
    expect(choose).toHaveBeenCalledWith('n3')
    document.removeEventListener('keydown', outside)
    wrapper.unmount()
  })

  it('shows only the current node when read-only, and a click outside closes the menu', async () => {
    const session = useSessionStore()
    session.nodes = nodes
    session.node = 'n2'
    const readonly = mount(NodeSwitcher, { props: { readonly: true }, global: { plugins: [i18n] } })
    expect([readonly.text(), readonly.find('button').exists()]).toEqual(['Asia', false])
    const wrapper = switcher()
    await wrapper.find('button.select').trigger('click')
    expect(menu()).not.toBeNull()
    await new Promise((resolve) => setTimeout(resolve, 0)) // one click at a time
    document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
    document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }))
    await nextTick()
    expect(menu()).toBeNull()
    wrapper.unmount()
  })

  it.each([
    ['in a room', () => (useRoomStore().roomId = 'r1')],
    ['while a game runs', () => (useGameStore().phase = 'running')],
  ])('is disabled %s', async (_name, set) => {
    const session = useSessionStore()
    session.nodes = nodes
    session.node = 'n1'
    set()
    const button = switcher().find('button.select')
    await nextTick()
    expect(button.attributes('disabled')).toBeDefined()
    expect(button.attributes('title')).toBe('Leave your room before changing the server')
  })
})

describe('NodeSwitchDialog', () => {
  it('asks with the node label and answers no when dismissed', async () => {
    const session = useSessionStore()
    session.nodes = nodes
    mount(NodeSwitchDialog, { attachTo: document.body, global: { plugins: [i18n] } })
    const answer = session.confirmSwitch('n2')
    await nextTick()
    expect(document.body.textContent).toContain('This room is on server Asia.')
    ;(document.querySelector('.modal-backdrop') as HTMLElement).dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(await answer).toBe(false)
  })

  it.each([
    ['Change server', true],
    ['Cancel', false],
  ])('the button %s answers %s and closes the dialog', async (label, yes) => {
    const session = useSessionStore()
    session.nodes = nodes
    mount(NodeSwitchDialog, { attachTo: document.body, global: { plugins: [i18n] } })
    const answer = session.confirmSwitch('n1')
    await nextTick()
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!
    button.click()
    expect(await answer).toBe(yes)
    await nextTick()
    expect(session.switchAsk).toBeNull()
    expect(document.body.textContent).not.toContain('This room is on server')
  })
})

describe('the node in the status bar', () => {
  it('names the current node in the page language and pings it when asked', async () => {
    const { useNodeStatus } = await import('../../net/nodeStatus')
    const { effectScope } = await import('vue')
    const session = useSessionStore()
    session.nodes = nodes
    const scope = effectScope()
    scope.run(() => useNodeStatus(session))
    expect(features.nodeLabel).toBe('')
    session.node = 'n1'
    await nextTick()
    expect(features.nodeLabel).toBe('Europe')
    features.pingNode()
    await flushPromises()
    expect(Number.isFinite(features.nodePing)).toBe(true)
    session.node = 'n2'
    await nextTick()
    expect([features.nodeLabel, features.nodePing]).toEqual(['Asia', Number.POSITIVE_INFINITY])
    features.pingNode()
    await flushPromises()
    expect(features.nodePing).toBe(Number.POSITIVE_INFINITY)
    scope.stop()
    features.nodeLabel = ''
    features.pingNode = () => undefined
  })
})
