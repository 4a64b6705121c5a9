import { afterEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { Session } from '@heroiclabs/nakama-js'
import SettingsDialog from '../../app/SettingsDialog.vue'
import { useDesktopStore } from '../../shared/desktopStore'
import { useGameStore } from '../../game/gameStore'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { i18n } from '../../shared/locales'
import { mountedShellParts } from './support/shellParts'

type Answer = unknown | Error

/** A bridge that answers each command from a table (an Error rejects with its text) and records the calls. */
function bridge(answers: Record<string, Answer | Answer[]>) {
  const calls: [string, unknown][] = []
  window.__QELM__ = {
    invoke: async (command, args) => {
      calls.push([command, args])
      const entry = answers[command]
      const answer = Array.isArray(entry) ? entry.shift() : entry
      if (answer instanceof Error) throw answer.message
      return answer ?? null
    },
    listen: async () => () => undefined,
  }
  return calls
}

const status = {
  executable: true,
  retail: true,
  detail: '/games/yuri',
  engine_path: '/opt/qelm80z/qelm80z',
  engine_bundled: true,
}

const mounted = mountedShellParts()

async function dialog(tab: 'game' | 'alerts' | 'client' | 'account' | 'advanced', signedIn = false) {
  const pinia = createPinia()
  setActivePinia(pinia)
  if (signedIn) useSessionStore().session = { user_id: 'u1', username: 'alice' } as Session
  useDesktopStore().settingsTab = tab
  const wrapper = mount(SettingsDialog, { attachTo: document.body, global: { plugins: [i18n, pinia] } })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

const box = (wrapper: VueWrapper, label: string) =>
  wrapper.findAll('label.check').find((item) => item.text() === label)!.find('input')

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('SettingsDialog tabs', () => {
  it.each([
    [false, ['Game', 'Alerts', 'Client', 'Advanced']],
    [true, ['Game', 'Alerts', 'Client', 'Account', 'Advanced']],
  ])('signed in %s shows %j, following settingsTab', async (signedIn, labels) => {
    bridge({ qelm_status: status, qelm_autostart: false })
    const wrapper = await dialog('alerts', signedIn)
    expect(wrapper.findAll('.settings-tab').map((tab) => tab.text())).toEqual(labels)
    expect(wrapper.find('.settings-tab.on').text()).toBe('Alerts')
    await wrapper.findAll('.settings-tab').find((tab) => tab.text() === 'Advanced')!.trigger('click')
    expect(useDesktopStore().settingsTab).toBe('advanced')
    expect(wrapper.find('h3').text()).toBe('Advanced')
  })

  it('closes on Escape inside it and on its close button', async () => {
    bridge({ qelm_status: status, qelm_autostart: false })
    const wrapper = await dialog('client')
    await wrapper.find('.settings-tab').trigger('keydown', { key: 'Escape' })
    expect(useDesktopStore().settingsTab).toBe('')
    useDesktopStore().settingsTab = 'client'
    await wrapper.find('.settings-close').trigger('click')
    expect(useDesktopStore().settingsTab).toBe('')
  })
})

describe('start with the computer', () => {
  it.each([
    // answer of the query on opening -> box
    [true, true],
    [false, false],
    [new Error('access denied'), false],
  ])('reads the state without a value on opening: %s -> %s', async (answer, checked) => {
    const calls = bridge({ qelm_status: status, qelm_autostart: answer })
    const wrapper = await dialog('client')
    expect(calls).toEqual([
      ['qelm_status', undefined],
      ['qelm_autostart', {}],
    ])
    expect((box(wrapper, 'Start with this computer (in the tray)').element as HTMLInputElement).checked).toBe(checked)
  })

  it.each([
    // state on opening, answer to the change -> box, error toast
    [false, true, true, false],
    [false, false, false, false],
    [false, new Error('access denied'), false, true],
    [true, new Error('access denied'), true, true],
  ])('from %s a change answered %s leaves the box %s (toast %s)', async (before, answer, after, toasted) => {
    const calls = bridge({ qelm_status: status, qelm_autostart: [before, answer] })
    const wrapper = await dialog('client')
    const input = box(wrapper, 'Start with this computer (in the tray)')
    await input.setValue(!before)
    await flushPromises()
    expect(calls.at(-1)).toEqual(['qelm_autostart', { enabled: !before }])
    expect((input.element as HTMLInputElement).checked).toBe(after)
    const errors = useToastStore().toasts.filter((toast) => toast.kind === 'error').map((toast) => toast.text)
    expect(errors).toEqual(toasted ? ['Request failed'] : [])
  })
})

describe('the advanced tab', () => {
  it.each([
    // status -> folder text, engine text, engine button shown
    [status, '/games/yuri', '/opt/qelm80z/qelm80z', false],
    [{ ...status, detail: null, engine_path: null, engine_bundled: false }, 'Not chosen', '—', true],
  ])('shows the folder and the engine of %j', async (report, folder, engine, pick) => {
    bridge({ qelm_status: report, qelm_autostart: false })
    const wrapper = await dialog('advanced')
    const rows = wrapper.findAll('.set-row').map((row) => row.find('.set-value').text())
    expect(rows.slice(0, 3)).toEqual([folder, '—', engine])
    expect(wrapper.text().includes('Choose engine')).toBe(pick)
  })

  it('reads the status again after a new folder is chosen, and the game follows it', async () => {
    const changed = { ...status, detail: '/games/other', retail: false }
    const calls = bridge({ qelm_status: [status, changed, changed], qelm_autostart: false, qelm_configure: null })
    const wrapper = await dialog('advanced')
    await wrapper.findAll('button').find((button) => button.text() === 'Change')!.trigger('click')
    await flushPromises()
    expect(calls.slice(0, 4).map(([command, args]) => [command, args ?? null])).toEqual([
      ['qelm_status', null],
      ['qelm_autostart', {}],
      ['qelm_configure', { kind: 'retail' }],
      ['qelm_status', null],
    ])
    expect(wrapper.find('.set-value').text()).toBe('/games/other')
    await vi.waitFor(() => expect(useGameStore().resources).toMatchObject({ ready: false, reason: 'no_resources' }))
  })

  it('asks the build identity again after an engine is chosen', async () => {
    const bare = { ...status, engine_path: null, engine_bundled: false }
    const calls = bridge({ qelm_status: [bare, status, status], qelm_autostart: false, qelm_configure: null, qelm_build_identity: 'abc123.hd' })
    const wrapper = await dialog('advanced')
    useGameStore().build = 'unknown'
    await wrapper.findAll('button').find((button) => button.text() === 'Choose engine')!.trigger('click')
    await flushPromises()
    expect(calls.filter(([command]) => command === 'qelm_configure')).toEqual([['qelm_configure', { kind: 'executable' }]])
    expect(useGameStore().build).toBe('abc123.hd')
  })

  it.each([
    [true, 'success', 'Diagnostics copied'],
    [false, 'error', 'The diagnostics could not be copied'],
  ])('copying the report succeeds %s: a %s toast', async (works, kind, text) => {
    bridge({ qelm_status: status, qelm_autostart: false })
    const writeText = vi.fn(async () => {
      if (!works) throw new Error('denied')
    })
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } })
    const wrapper = await dialog('advanced')
    useGameStore().build = 'abcdef0123456789'
    await wrapper.findAll('button').find((button) => button.text() === 'Copy diagnostics')!.trigger('click')
    await flushPromises()
    expect(writeText).toHaveBeenCalledWith(expect.stringMatching(/^QELM80Z launcher, game version abcdef0123456789\n[^]*\n--- engine log ---\n/))
    expect(useToastStore().toasts.map((toast) => [toast.kind, toast.text])).toEqual([[kind, text]])
  })
})

describe('SettingsDialog focus', () => {
  it('takes the focus, keeps Tab inside, closes on Escape and gives the focus back', async () => {
    bridge({ qelm_status: status, qelm_autostart: false })
    const gear = document.createElement('button')
    document.body.append(gear)
    gear.focus()
    const wrapper = await dialog('client')
    const window_ = wrapper.find('[role=dialog]').element
    expect(window_.contains(document.activeElement)).toBe(true)
    for (let n = 0; n < 12; n++) {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', shiftKey: n % 5 === 4, bubbles: true }))
      expect(window_.contains(document.activeElement)).toBe(true)
    }
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    expect(useDesktopStore().settingsTab).toBe('')
    wrapper.unmount()
    expect(document.activeElement).toBe(gear)
    gear.remove()
  })
})
