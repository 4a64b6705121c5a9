import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import CrashDialog from '../../game/CrashDialog.vue'
import GamePanel from '../../game/GamePanel.vue'
import { useGameStore } from '../../game/gameStore'
import { forgetPlatform } from '../../game/run/platform'
import { phaseTextKey } from '../../game/run/phaseText'
import { useConfirmStore } from '../../shell/confirmStore'
import { useDesktopStore } from '../../shell/desktopStore'
import { features } from '../../shell/features'
import { followGame } from '../../shell/followGame'
import { useToastStore } from '../../net/toastStore'
import { useRoomStore } from '../../play/room/roomStore'
import type { GameEnded } from '../../play/room/protocol'
import { i18n } from '../../locales'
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
  features.gamePhase = 'idle'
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

describe('following the game in the desktop runtime', () => {
  it('resets 1.5 s after "finished", but never a launch that started meanwhile', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const game = useGameStore()
    followGame()
    game.phase = 'running'
    await flushPromises()
    Object.assign(game, { phase: 'finished', gameId: 'g1' })
    await flushPromises()
    vi.advanceTimersByTime(1000)
    Object.assign(game, { phase: 'spawning', gameId: 'g2', offline: true })
    await flushPromises()
    vi.advanceTimersByTime(2000)
    expect([game.phase, game.gameId, game.offline]).toEqual(['spawning', 'g2', true])
    Object.assign(game, { phase: 'finished' })
    await flushPromises()
    vi.advanceTimersByTime(1500)
    expect([game.phase, game.gameId]).toEqual(['idle', ''])
  })

  it('hides the window 2 s into a run when asked, shows it at the end, and mirrors the frame values', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const game = useGameStore()
    useDesktopStore().hideOnPlay = true
    followGame()
    game.phase = 'running'
    await flushPromises()
    expect([useDesktopStore().inGame, features.gamePhase]).toEqual([true, 'running'])
    vi.advanceTimersByTime(2000)
    game.phase = 'finished'
    await flushPromises()
    expect(bridge.invoked.map(([command]) => command).filter((c) => c === 'qelm_hide' || c === 'qelm_show')).toEqual(['qelm_hide', 'qelm_show'])
  })

  it.each([
    ['stays open', false, 1],
    ['exits first', true, 0],
  ])('stops an engine that %s 20 s after the service ended its game: %i stops', async (_name, exits, stops) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const game = useGameStore()
    const stop = vi.spyOn(game, 'stop').mockImplementation(() => undefined)
    followGame()
    Object.assign(game, { phase: 'running', gameId: 'g1' })
    await flushPromises()
    useRoomStore().ended = { game_id: 'g1' } as GameEnded
    await flushPromises()
    vi.advanceTimersByTime(19_999)
    if (exits) {
      game.phase = 'finished'
      await flushPromises()
    }
    vi.advanceTimersByTime(1)
    expect(stop).toHaveBeenCalledTimes(stops)
  })
})
