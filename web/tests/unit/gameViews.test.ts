import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import CrashDialog from '../../game/CrashDialog.vue'
import GamePanel from '../../app/GamePanel.vue'
import { useGameStore } from '../../game/gameStore'
import { forgetPlatform } from '../../game/run/platform'
import { phaseTextKey } from '../../game/run/phaseText'
import { useConfirmStore } from '../../shared/confirmStore'
import { useDesktopStore } from '../../shared/desktopStore'
import { useToastStore } from '../../shared/toastStore'
import { i18n } from '../../shared/locales'
import { installEngineBridge, type EngineBridge } from './support/engineBridge'

let bridge: EngineBridge
const mounted: VueWrapper[] = []
const logLines = Array.from({ length: 12 }, (_, i) => `line ${i + 1}`).join('\n')

beforeEach(() => {
  i18n.global.locale.value = 'en'
  localStorage.clear()
  forgetPlatform()
  setActivePinia(createPinia())
  bridge = installEngineBridge({ qelm_engine_log: (args) => (args?.lines === 12 ? logLines : 'whole log') })
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  delete window.__QELM__
  vi.useRealTimers()
})

function show<T>(component: T) {
  const wrapper = mount(component as never, { global: { plugins: [i18n] }, attachTo: document.body })
  mounted.push(wrapper)
  return wrapper
}

describe('the phase text', () => {
  it.each([
    ['spawning', 'connecting to relay', 'game.starting'],
    ['running', 'Connecting to relay', 'game.connecting'],
    ['running', 'RELAY up', 'game.connecting'],
    ['running', 'waiting for players', 'game.waiting'],
    ['running', 'sync barrier', 'game.waiting'],
    ['running', 'Confirmed', 'game.waiting'],
    ['running', 'loading map', 'game.loading'],
    ['running', '', 'desk.game.running'],
    ['running', 'game running', 'desk.game.running'],
  ])('%s with the line %j is %s', (phase, line, key) => {
    expect(phaseTextKey(phase, line)).toBe(key)
  })
})

describe('GamePanel', () => {
  it('shows the mission, the elapsed time and ends the game only after the question is answered yes', async () => {
    const game = useGameStore()
    const desktop = useDesktopStore()
    desktop.gameSince = Date.now() - 65_000
    desktop.hideOnPlay = false
    game.phase = 'running'
    game.status = 'loading map'
    game.campaign = { campaign: { id: 'a', name: 'A', description: '', debug_only: false, missions: [{ scenario: 's.map', name: 'Lone Guardian' }] }, mission: 0, difficulty: 1, speed: 1 }
    const stop = vi.spyOn(game, 'stop')
    const wrapper = show(GamePanel)
    await flushPromises()
    expect(wrapper.find('.state-pill.playing').text()).toBe('In game 1:05')
    expect(wrapper.find('h2').text()).toBe('Loading…')
    expect(wrapper.text()).toContain('Lone Guardian')
    expect(wrapper.text()).toContain('Stay here')
    await wrapper.find('.game-stop').trigger('click')
    const confirm = useConfirmStore()
    expect(confirm.pending).toMatchObject({ title: 'End the game?', action: 'End game', danger: true })
    confirm.pending!.answer(false)
    await flushPromises()
    expect(stop).not.toHaveBeenCalled()
    await wrapper.find('.game-stop').trigger('click')
    confirm.pending!.answer(true)
    await flushPromises()
    expect(stop).toHaveBeenCalledTimes(1)
  })

  it('shows a spinner and no stop button while starting', () => {
    useGameStore().phase = 'spawning'
    const wrapper = show(GamePanel)
    expect([wrapper.find('.spinner').exists(), wrapper.find('.game-stop').exists(), wrapper.find('h2').text()]).toEqual([
      true,
      false,
      'Starting the game…',
    ])
  })
})

describe('CrashDialog', () => {
  it.each([
    ['engine_failed', 'g1', 'The game stopped', 'The game engine stopped with an error. The last lines of its log are below.', true],
    ['replay_failed', '', 'The game stopped', 'The game engine stopped with an error.', true],
    ['no_resources', '', 'The game could not start', 'Select the complete game resource folder first', false],
    ['some_unknown_code', '', 'The game could not start', 'Request failed', false],
  ])('for %s (game %j): %s', async (error, gameId, title, body, crash) => {
    const game = useGameStore()
    Object.assign(game, { phase: 'error', error, gameId })
    const wrapper = show(CrashDialog)
    await flushPromises()
    const modal = document.querySelector('.modal')!
    expect(modal.querySelector('h2, .modal-title')?.textContent?.trim()).toBe(title)
    expect(modal.querySelector('.crash-body')?.textContent).toBe(body)
    expect(modal.querySelector('.crash-log')?.textContent ?? null).toBe(crash ? logLines : null)
    expect(bridge.commands('qelm_engine_log')).toEqual(crash ? [{ lines: 12 }] : [])
    wrapper.unmount()
  })

  it('copies the diagnostics with the error and goes back to idle', async () => {
    const writeText = vi.fn(async () => undefined)
    vi.stubGlobal('navigator', { userAgent: 'TestAgent/1', clipboard: { writeText } })
    const game = useGameStore()
    Object.assign(game, { phase: 'error', error: 'engine_failed', build: 'abc123' })
    show(CrashDialog)
    await flushPromises()
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('.modal-actions button')]
    buttons.find((b) => b.textContent === 'Copy diagnostics')!.click()
    await flushPromises()
    expect(writeText).toHaveBeenCalledWith('QELM80Z launcher, game version abc123\nTestAgent/1\nError: engine_failed\n--- engine log ---\nwhole log')
    expect(useToastStore().toasts.map((t) => t.kind)).toEqual(['success'])
    buttons.find((b) => b.textContent === 'Back')!.click()
    await flushPromises()
    expect(game.phase).toBe('idle')
    expect(document.querySelector('.modal')).toBeNull()
  })
})
