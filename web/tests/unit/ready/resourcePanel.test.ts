import { beforeAll, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import ResourcePanel from '../../../game/ready/ResourcePanel.vue'
import { useGameStore } from '../../../game/gameStore'
import type { ResourceStatus } from '../../../game/run/engine'
import { i18n, mergeDesktopTexts } from '../../../shared/locales'
import { installEngineBridge, type CommandAnswer, type EngineBridge } from '../support/engineBridge'
import { mountedGameParts } from '../support/gameParts'

let bridge: EngineBridge
const mounted = mountedGameParts()

// The window's texts: the desktop table over the web one.
beforeAll(mergeDesktopTexts)

async function panel(resources: ResourceStatus, compact: boolean, answers: Record<string, CommandAnswer> = {}) {
  bridge = installEngineBridge(answers)
  const pinia = createPinia()
  setActivePinia(pinia)
  const game = useGameStore()
  game.resources = resources
  game.build = 'abc123.hd'
  const wrapper = mount(ResourcePanel, { props: { compact }, global: { plugins: [pinia, i18n] } })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

/** Each step as "class: texts". */
const steps = (wrapper: VueWrapper) =>
  wrapper.findAll('.readiness-steps li').map((li) => `${li.classes().join(' ')}: ${li.findAll('.resource-text > *').map((p) => p.text()).join(' | ')}`)

describe('ResourcePanel', () => {
  it('when ready shows the game files with the build and the folder button', async () => {
    const wrapper = await panel({ ready: true, detail: '/games/ra2' }, true)
    const ok = wrapper.find('.resource-panel.ok')
    expect(ok.findAll('.resource-text').map((part) => part.text())).toEqual(['Game files', 'Game version · abc123.hd'])
    expect(ok.find('button').text()).toBe('Choose game folder')
  })

  it('compact while no folder is chosen: one row for the folder', async () => {
    const wrapper = await panel({ ready: false, reason: 'no_resources', detail: null }, true)
    expect(wrapper.find('.readiness.compact').exists()).toBe(true)
    expect(wrapper.find('.readiness-head').text()).toBe("Yuri's Revenge game folder1 of 2 done")
    expect(wrapper.find('.resource-text').text()).toBe('Choose your Yuri\'s Revenge folder first · Your game files stay on this computer')
    expect(wrapper.find('.progress.indeterminate').exists()).toBe(false)
    expect(wrapper.find('.resource-actions button').text()).toBe('Choose game folder')
  })

  it('compact before the first readiness answer: a neutral row that neither counts nor asks', async () => {
    const wrapper = await panel({ ready: false, reason: 'loading' }, true)
    expect(wrapper.find('.readiness.compact').exists()).toBe(true)
    expect(wrapper.find('.readiness-head').text()).toBe("Yuri's Revenge game folder")
    expect(wrapper.find('.resource-text').text()).toBe('Loading…')
    expect(wrapper.find('.progress.indeterminate').exists()).toBe(true)
    expect(wrapper.findAll('button')).toHaveLength(0)
  })

  it.each([
    [
      'no engine, even when compact',
      { ready: false, reason: 'no_executable', detail: null },
      true,
      '0 of 2 done',
      ['problem: Game engine | Couldn\'t find the game engine. Reinstall the client', 'todo: Yuri\'s Revenge game folder | Choose your Yuri\'s Revenge folder first | Your game files stay on this computer'],
    ],
    [
      'a configured folder without the game files, even when compact',
      { ready: false, reason: 'no_resources', detail: '/games/empty' },
      true,
      '1 of 2 done',
      ['done: Game engine | Loaded', 'problem: Yuri\'s Revenge game folder | No ra2md.mix in that folder — choose your Yuri\'s Revenge install folder | /games/empty | Your game files stay on this computer'],
    ],
    [
      'no folder chosen, full form',
      { ready: false, reason: 'no_resources', detail: null },
      false,
      '1 of 2 done',
      ['done: Game engine | Loaded', 'todo: Yuri\'s Revenge game folder | Choose your Yuri\'s Revenge folder first | Your game files stay on this computer'],
    ],
  ])('the full list for %s', async (_, resources, compact, count, expected) => {
    const wrapper = await panel(resources, compact)
    expect(wrapper.find('.readiness.compact').exists()).toBe(false)
    expect(wrapper.find('.readiness-count').text()).toBe(count)
    expect(steps(wrapper)).toEqual(expected)
    expect(wrapper.find('[data-step="engine"] button').exists()).toBe(resources.reason === 'no_executable')
  })

  it('chooses through the native picker, keeps its buttons off meanwhile and then shows the new readiness', async () => {
    let close!: () => void
    const wrapper = await panel({ ready: false, reason: 'no_resources', detail: null }, true, {
      qelm_configure: () => new Promise<null>((done) => (close = () => done(null))),
    })
    await wrapper.find('.resource-actions button').trigger('click')
    await flushPromises()
    expect(bridge.commands('qelm_configure')).toEqual([{ kind: 'retail' }])
    expect(wrapper.find('.resource-actions button').attributes('disabled')).toBeDefined()
    close()
    await flushPromises()
    expect(useGameStore().resources.ready).toBe(true)
    expect(wrapper.find('.resource-panel.ok').exists()).toBe(true)
  })

  it('asks the build identity again after the engine is chosen, not after a folder', async () => {
    let engine = 'unknown'
    const wrapper = await panel({ ready: false, reason: 'no_executable', detail: null }, true, {
      qelm_build_identity: () => engine,
      qelm_configure: () => {
        engine = 'def456.hd'
        return null
      },
    })
    useGameStore().build = 'unknown'
    await wrapper.find('[data-step="engine"] button').trigger('click')
    await flushPromises()
    expect(bridge.commands('qelm_configure')).toEqual([{ kind: 'executable' }])
    expect(useGameStore().build).toBe('def456.hd')
    await wrapper.find('.resource-actions button').trigger('click')
    await flushPromises()
    expect(bridge.commands('qelm_build_identity')).toHaveLength(1)
  })
})
