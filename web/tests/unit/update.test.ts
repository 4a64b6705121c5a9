import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { h } from 'vue'
import { createMemoryHistory, createRouter, type RouteRecordRaw } from 'vue-router'
import { routes as pageRoutes } from '../../app/routes'
import DesktopShell from '../../app/DesktopShell.vue'
import StatusBar from '../../app/StatusBar.vue'
import UpdateGate from '../../app/update/UpdateGate.vue'
import UpdatePrompt from '../../app/update/UpdatePrompt.vue'
import { useDesktopStore } from '../../shared/desktopStore'
import { downloadPercent, useUpdateStore } from '../../app/update/updateStore'
import { scheduleUpdateChecks } from '../../app/update/updateChecks'
import { useGameStore } from '../../game/gameStore'
import { downloadPageUrl } from '../../net/endpoint'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { useMatchmakingStore } from '../../play/match/matchmakingStore'
import { useRoomStore } from '../../play/room/roomStore'
import { i18n } from '../../shared/locales'
import { installEngineBridge, type CommandAnswer, type EngineBridge } from './support/engineBridge'
import { freshDesktopPage } from './support/desktopPage'

let bridge: EngineBridge
const mounted: VueWrapper[] = []

/** Answers of `qelm_update_fetch`, one per call: a version, null, or a thrown error text. */
function fetchAnswers(...answers: (string | null | Error | Promise<string | null>)[]): CommandAnswer {
  return () => {
    const next = answers.shift()
    if (next instanceof Error) throw next.message
    return next ?? null
  }
}

function withBridge(answers: Record<string, CommandAnswer> = {}): void {
  bridge = installEngineBridge(answers)
}

beforeEach(() => {
  bridge = freshDesktopPage()
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  delete window.__QELM__
  vi.useRealTimers()
})

const fetches = () => bridge.commands('qelm_update_fetch').length

describe('the update store', () => {
  it.each([
    [0, null, null],
    [5, 0, null],
    [50, 200, 25],
    [199, 200, 99],
    [300, 200, 100],
  ])('%i of %s bytes is %s percent', (got, total, percent) => {
    expect(downloadPercent(got, total)).toBe(percent)
  })

  it('checks, downloads with progress, then stays ready: late progress and further fetches change nothing', async () => {
    let answer!: (version: string) => void
    withBridge({ qelm_update_fetch: () => new Promise((resolve) => (answer = resolve)) })
    const update = useUpdateStore()
    const fetching = update.fetch()
    expect(update.phase).toBe('checking')
    await flushPromises()
    expect(bridge.subscribed('qelm://update-progress')).toBe(1)
    bridge.emit('qelm://update-progress', { got: 100, total: null })
    expect([update.phase, update.got, update.total, update.percent]).toEqual(['downloading', 100, null, null])
    bridge.emit('qelm://update-progress', { got: 300, total: 400 })
    expect([update.phase, update.percent]).toEqual(['downloading', 75])
    answer('1.4.0')
    await fetching
    expect([update.phase, update.version]).toEqual(['ready', '1.4.0'])
    // A progress event delivered after the answer belongs to the finished download.
    bridge.emit('qelm://update-progress', { got: 400, total: 400 })
    expect(update.phase).toBe('ready')
    await update.fetch()
    expect([update.phase, fetches()]).toEqual(['ready', 1])
  })

  it.each([
    [null, 'current', ''],
    [new Error('manifest signature mismatch'), 'failed', ''],
  ] as const)('answered %s: %s, and the next fetch checks again', async (first, phase, version) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    withBridge({ qelm_update_fetch: fetchAnswers(first, '2.0.0') })
    const update = useUpdateStore()
    await update.fetch()
    expect([update.phase, update.version, useToastStore().toasts]).toEqual([phase, version, []])
    expect(warn).toHaveBeenCalledTimes(phase === 'failed' ? 1 : 0)
    await update.fetch()
    expect([update.phase, update.version, fetches()]).toEqual(['ready', '2.0.0', 2])
    // One subscription for the page's lifetime.
    expect(bridge.subscribed('qelm://update-progress')).toBe(1)
  })

  it('a fetch while one is under way does nothing', async () => {
    withBridge({ qelm_update_fetch: () => new Promise(() => undefined) })
    const update = useUpdateStore()
    void update.fetch()
    void update.fetch()
    bridge.emit('qelm://update-progress', { got: 1, total: 2 })
    void update.fetch()
    await flushPromises()
    expect(fetches()).toBe(1)
  })

  it('prompts when ready and the user is free, until dismissed for this version', async () => {
    withBridge({ qelm_update_fetch: fetchAnswers('1.4.0') })
    const update = useUpdateStore()
    await update.fetch()
    expect([update.promptable, update.prompting]).toEqual([true, true])
    const busy: [string, () => void, () => void][] = [
      ['in game', () => (useDesktopStore().inGame = true), () => (useDesktopStore().inGame = false)],
      ['in a room', () => (useRoomStore().roomId = 'r1'), () => (useRoomStore().roomId = '')],
      ['searching', () => (useMatchmakingStore().ticket = 't1'), () => (useMatchmakingStore().ticket = '')],
    ]
    for (const [what, set, clear] of busy) {
      set()
      expect([what, update.promptable, update.prompting]).toEqual([what, false, false])
      clear()
    }
    update.dismiss()
    expect([update.promptable, update.prompting]).toEqual([true, false])
  })

  it('a refused install tells the user and clears restarting', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    let refuse!: () => void
    withBridge({
      qelm_update_install: () =>
        new Promise((_resolve, reject) => (refuse = () => reject('the engine is running'))),
    })
    const update = useUpdateStore()
    const restarting = update.restart()
    expect(update.restarting).toBe(true)
    await flushPromises()
    refuse()
    await restarting
    expect(update.restarting).toBe(false)
    expect(useToastStore().toasts.map((toast) => [toast.text, toast.kind])).toEqual([
      ["The update couldn't be installed. Try again in a while, or get the installer from the website.", 'error'],
    ])
    expect(warn).toHaveBeenCalledOnce()
  })
})

describe('scheduled checks', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
    withBridge({ qelm_update_fetch: () => null })
  })

  it('checks 5 s after start, then every 6 h', async () => {
    scheduleUpdateChecks()
    vi.advanceTimersByTime(4999)
    await flushPromises()
    expect(fetches()).toBe(0)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(fetches()).toBe(1)
    vi.advanceTimersByTime(21_600_000 - 5001)
    await flushPromises()
    expect(fetches()).toBe(1)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(fetches()).toBe(2)
    vi.advanceTimersByTime(21_600_000)
    await flushPromises()
    expect(fetches()).toBe(3)
  })

  it('never checks during a game; the check that was due runs when it ends', async () => {
    const desktop = useDesktopStore()
    scheduleUpdateChecks()
    desktop.inGame = true
    await flushPromises()
    vi.advanceTimersByTime(21_600_000 + 5000)
    await flushPromises()
    expect(fetches()).toBe(0)
    desktop.inGame = false
    await flushPromises()
    expect(fetches()).toBe(1)
    // Every game that ends checks again.
    desktop.inGame = true
    await flushPromises()
    desktop.inGame = false
    await flushPromises()
    expect(fetches()).toBe(2)
  })
})

// The frame only reads route names and links to them: plain pages stand in for the real ones.
const page = { render: () => null }
const routes = pageRoutes.map((route) => ('component' in route ? { ...route, component: page } : route)) as RouteRecordRaw[]

async function mountWithRouter(component: object, path = '/lobby') {
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(component, {
    slots: { default: () => h('p', { class: 'routed' }, 'page') },
    global: { plugins: [router, i18n] },
  })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, router }
}

const buttons = (wrapper: VueWrapper) => wrapper.findAll('button').map((button) => button.text())

describe('UpdateGate', () => {
  it('fetches on mount and shows the download with its percentage', async () => {
    withBridge({ qelm_update_fetch: () => new Promise(() => undefined) })
    const { wrapper } = await mountWithRouter(UpdateGate)
    expect(fetches()).toBe(1)
    expect(wrapper.find('.update-state').text()).toBe('Checking for updates…')
    expect(wrapper.find('.progress').classes()).toContain('indeterminate')
    bridge.emit('qelm://update-progress', { got: 1, total: 3 })
    await flushPromises()
    expect(wrapper.find('.update-state').text()).toBe('Downloading the update… · 33%')
    expect(wrapper.find('.progress').classes()).not.toContain('indeterminate')
    expect(wrapper.find('.progress > span').attributes('style')).toContain('width: 33%')
    expect(buttons(wrapper)).toEqual(['Play solo'])
  })

  it('does not fetch on mount during a game', async () => {
    useDesktopStore().inGame = true
    await mountWithRouter(UpdateGate)
    expect(fetches()).toBe(0)
  })

  it('when ready offers the restart (not in game) and the solo page only, and keeps the corner prompt away', async () => {
    withBridge({ qelm_update_fetch: fetchAnswers('1.4.0') })
    const update = useUpdateStore()
    await update.fetch()
    expect(update.prompting).toBe(true)
    const { wrapper, router } = await mountWithRouter(UpdateGate)
    expect(fetches()).toBe(1)
    expect(update.prompting).toBe(false)
    expect(buttons(wrapper)).toEqual(['Restart to update', 'Play solo'])
    useDesktopStore().inGame = true
    await flushPromises()
    expect(wrapper.find('.update-restart').attributes('disabled')).toBeDefined()
    useDesktopStore().inGame = false
    await flushPromises()
    await wrapper.find('.update-restart').trigger('click')
    expect(bridge.commands('qelm_update_install')).toHaveLength(1)
    await wrapper.find('.update-solo').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('solo'))
  })

  it.each([
    [new Error('no route to host'), 'The update could not be downloaded'],
    [null, 'The update is not available yet'],
  ] as const)('answered %s: says %j, retries and offers the download page', async (first, text) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    withBridge({ qelm_update_fetch: fetchAnswers(first, '1.4.0') })
    const { wrapper } = await mountWithRouter(UpdateGate)
    expect(wrapper.find('.update-state').text()).toBe(text)
    expect(buttons(wrapper)).toEqual(['Try again', 'Download from the website', 'Play solo'])
    await wrapper.find('.update-download').trigger('click')
    expect(bridge.commands('qelm_open_url')).toEqual([{ url: downloadPageUrl }])
    await wrapper.find('.update-retry').trigger('click')
    await flushPromises()
    expect(buttons(wrapper)).toEqual(['Restart to update', 'Play solo'])
  })

  it.each([
    // path, launcher outdated, allowed builds -> gate shown
    ['/lobby', true, [], true],
    ['/maps', false, ['abc123.hd'], false],
    ['/maps', false, ['other'], true],
    ['/solo', true, ['other'], false],
  ] as const)('covers %s (outdated %s, allowed %j): %s', async (path, outdated, allowed, shown) => {
    withBridge({ qelm_update_fetch: () => new Promise(() => undefined) })
    useSessionStore().config = { min_launcher: outdated ? 99 : 0, allowed_builds: [...allowed] }
    useGameStore().build = 'abc123.hd'
    const { wrapper } = await mountWithRouter(DesktopShell, path)
    expect(wrapper.find('.update-gate').exists()).toBe(shown)
    expect(wrapper.find('.routed').exists()).toBe(true)
  })
})

describe('the ready update elsewhere in the frame', () => {
  it('the corner prompt: later keeps it away for this version, restart installs', async () => {
    withBridge({ qelm_update_fetch: fetchAnswers('1.4.0') })
    await useUpdateStore().fetch()
    const { wrapper } = await mountWithRouter(UpdatePrompt)
    expect(wrapper.find('.update-prompt h3').text()).toBe('Version 1.4.0 is ready')
    await wrapper.findAll('button')[1]!.trigger('click')
    expect(bridge.commands('qelm_update_install')).toHaveLength(1)
    await wrapper.findAll('button')[0]!.trigger('click')
    expect(wrapper.find('.update-prompt').exists()).toBe(false)
  })

  it('the status bar item restarts while the update is promptable', async () => {
    withBridge({ qelm_update_fetch: fetchAnswers('1.4.0') })
    const { wrapper } = await mountWithRouter(StatusBar, '/leaderboard')
    const item = () => wrapper.findAll('.status-item').find((button) => button.text().startsWith('Update'))
    expect(item()).toBeUndefined()
    await useUpdateStore().fetch()
    await flushPromises()
    expect(item()!.text()).toBe('Update 1.4.0 ready · Restart')
    await item()!.trigger('click')
    expect(bridge.commands('qelm_update_install')).toHaveLength(1)
    useRoomStore().roomId = 'r1'
    await flushPromises()
    expect(item()).toBeUndefined()
  })
})
