import { describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Session } from '@heroiclabs/nakama-js'
import SoloView from '../../pages/SoloView.vue'
import CreateRoomDialog from '../../play/room/CreateRoomDialog.vue'
import { useSessionStore } from '../../net/sessionStore'
import { useGameStore } from '../../game/gameStore'
import { campaignProgressKey } from '../../game/solo/campaigns'
import { soloSpeedKey } from '../../game/solo/gameConstants'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { installEngineBridge, until, type CommandAnswer, type EngineBridge } from './support/engineBridge'
import { mountedGameParts } from './support/gameParts'

const catalogue = JSON.stringify({
  campaigns: [
    { id: 'allied', name: 'Allied', description: 'Allied Campaign', debug_only: false, missions: [
      { scenario: 'a1.map', name: 'Lone Guardian' }, { scenario: 'a2.map', name: '' }, { scenario: 'a3.map', name: 'Eagle Down' }] },
    { id: 'tests', name: 'Tests', description: '', debug_only: true, missions: [{ scenario: 't.map', name: '' }] },
  ],
})

let bridge: EngineBridge
const mounted = mountedGameParts()

async function solo(answers: Record<string, CommandAnswer> = {}) {
  bridge = installEngineBridge({ qelm_probe: () => catalogue, ...answers })
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createRouter({ history: createMemoryHistory(), routes })
  const wrapper = mount(SoloView, { global: { plugins: [pinia, router, i18n] } })
  mounted.push(wrapper)
  await flushPromises()
  await until(() => !wrapper.find('.solo-reading').exists())
  return wrapper
}

const missions = (wrapper: VueWrapper) =>
  wrapper.findAll('.solo-mission').map((b) => `${b.text()}|${b.classes().filter((c) => c.startsWith('mission-')).join()}|${b.attributes('disabled') === undefined ? 'open' : 'shut'}`)

describe('the solo page', () => {
  it('lists the playable campaigns with only mission 1 open, and starts it with the chosen difficulty and stored speed', async () => {
    localStorage.setItem(soloSpeedKey, '5')
    const wrapper = await solo()
    expect(wrapper.findAll('.solo-campaign h2').map((h) => h.text())).toEqual(['Allied Campaign'])
    expect(wrapper.find('.solo-campaign .hint').text()).toBe('Progress 0/3')
    expect(missions(wrapper)).toEqual(['1. Lone Guardian|mission-next|open', '2. a2.map|mission-locked|shut', '3. Eagle Down|mission-locked|shut'])
    expect(wrapper.find('.solo-play').text()).toBe('Start')
    await wrapper.find('.solo-play').trigger('click')
    await until(() => bridge.commands('qelm_spawn').length > 0)
    expect(bridge.commands('qelm_spawn')[0]!.spawnIni).toContain('GameSpeed=5\nDifficultyModeHuman=1\nDifficultyModeComputer=1\n')
  })

  it('opens mission 2 after a won mission 1 and says continue; all won reads start over', async () => {
    const wrapper = await solo()
    await wrapper.find('.solo-play').trigger('click')
    await until(() => useGameStore().phase === 'running')
    expect(wrapper.find('.solo-play').attributes('disabled')).toBeDefined()
    bridge.emit('qelm://exit', 10)
    await until(() => useGameStore().phase === 'finished')
    await flushPromises()
    expect(wrapper.find('.solo-result').text()).toBe('Mission accomplished')
    expect(missions(wrapper).slice(0, 2)).toEqual(['1. Lone Guardian|mission-done|open', '2. a2.map|mission-next|open'])
    expect(wrapper.find('.solo-play').text()).toBe('Continue: mission 2')
    localStorage.setItem(campaignProgressKey, JSON.stringify({ allied: ['a1.map', 'a2.map', 'a3.map'] }))
    useGameStore().campaignReport = { result: 'won', exit_code: 10 }
    await flushPromises()
    expect(wrapper.find('.solo-play').text()).toBe('Start over')
  })

  it.each([
    [10, 'Mission accomplished'],
    [11, 'Mission failed'],
    [0, 'Mission abandoned'],
    [13, 'Mission interrupted'],
    [12, 'Draw'],
  ])('after a mission that ends with code %i says "%s"', async (code, text) => {
    const wrapper = await solo()
    await wrapper.find('.solo-play').trigger('click')
    await until(() => useGameStore().phase === 'running')
    bridge.emit('qelm://exit', code)
    await until(() => useGameStore().phase === 'finished')
    await flushPromises()
    expect(wrapper.find('.solo-result').text()).toBe(text)
  })

  it.each([
    ['a probe that fails', () => { throw 'probe failed: no game data' }, 'Could not read the campaigns from the game data'],
    ['an answer without a list', () => '{"campaigns": 3}', 'This engine build cannot read campaigns; update the engine'],
    ['a text that is no JSON', () => 'garbage', 'Could not read the campaigns from the game data'],
  ])('shows %s as an error', async (_name, probe, text) => {
    const wrapper = await solo({ qelm_probe: probe })
    expect(wrapper.find('.room-banner.warn').text()).toBe(text)
  })

  it('drops a catalogue read while the engine was lost, and an older read that answers after a newer one', async () => {
    const held: ((text: string) => void)[] = []
    bridge = installEngineBridge({ qelm_probe: () => new Promise<string>((answer) => held.push(answer)) })
    const pinia = createPinia()
    setActivePinia(pinia)
    const wrapper = mount(SoloView, { global: { plugins: [pinia, createRouter({ history: createMemoryHistory(), routes }), i18n] } })
    mounted.push(wrapper)
    const game = useGameStore()
    await until(() => held.length === 1)
    const other = catalogue.replace('Allied Campaign', 'Soviet Campaign')
    // The engine goes away while the first read runs: its answer shows nothing.
    game.resources = { ready: false, reason: 'no_executable', detail: null }
    await flushPromises()
    held[0]!(catalogue)
    await flushPromises()
    expect([wrapper.findAll('.solo-campaign').length, wrapper.find('.solo-waiting').exists()]).toEqual([0, true])
    // Back, away and back again: the first of the two reads answers last and is dropped.
    game.resources = { ready: true, detail: null }
    await until(() => held.length === 2)
    game.resources = { ready: false, reason: 'no_resources', detail: null }
    await flushPromises()
    game.resources = { ready: true, detail: null }
    await until(() => held.length === 3)
    held[2]!(other)
    await flushPromises()
    held[1]!(catalogue)
    await flushPromises()
    expect(wrapper.findAll('.solo-campaign h2').map((h) => h.text())).toEqual(['Soviet Campaign'])
  })

  it('waits for readiness instead of reading the catalogue, with the compact readiness panel', async () => {
    const wrapper = await solo({ qelm_status: () => ({ executable: true, retail: false, detail: null }) })
    // Only the game folder is missing: the placeholder does not blame the engine.
    expect(wrapper.find('.solo-waiting').text()).toContain('The campaigns appear once the game is set up')
    expect(wrapper.find('.solo-waiting').text()).not.toMatch(/engine/i)
    expect(wrapper.find('.readiness.compact').exists()).toBe(true)
    expect(bridge.commands('qelm_probe')).toEqual([])
    expect(wrapper.find('.solo-lan').attributes('disabled')).toBeDefined()
  })

  it('opens the engine menus for LAN play', async () => {
    const wrapper = await solo()
    expect(wrapper.find('.readiness').exists()).toBe(false)
    await wrapper.find('.solo-lan').trigger('click')
    await until(() => bridge.commands('qelm_play').length === 1)
    expect(wrapper.find('.solo-ai').exists()).toBe(false)
  })

  it('opens the room-creation dialog for a signed-in user and closes it again', async () => {
    const wrapper = await solo()
    useSessionStore().session = { user_id: 'u1', username: 'pilot' } as unknown as Session
    await flushPromises()
    await wrapper.find('.solo-ai').trigger('click')
    expect(wrapper.findComponent(CreateRoomDialog).exists()).toBe(true)
    wrapper.findComponent(CreateRoomDialog).vm.$emit('close')
    await flushPromises()
    expect(wrapper.findComponent(CreateRoomDialog).exists()).toBe(false)
  })
})
