import { describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import FirstRun from '../../../game/ready/FirstRun.vue'
import { useGameStore } from '../../../game/gameStore'
import { useDesktopStore } from '../../../shared/desktopStore'
import { dragDropEvent, dragEnterEvent } from '../../../shared/drop'
import { i18n } from '../../../shared/locales'
import { installEngineBridge, type CommandAnswer, type EngineBridge } from '../support/engineBridge'
import { mountedGameParts } from '../support/gameParts'

const retailFolder = 'C:\\Games\\Yuri\'s Revenge'

/** The launcher's settings as the native commands see them. */
interface Install {
  executable: boolean
  retail: string | null
}

let bridge: EngineBridge
let install: Install
const mounted = mountedGameParts()

async function firstRun(start: Install, answers: Record<string, CommandAnswer> = {}) {
  install = { ...start }
  bridge = installEngineBridge({
    qelm_status: () => ({
      executable: install.executable,
      retail: install.retail === retailFolder,
      detail: install.retail,
      engine_path: install.executable ? '/opt/qelm80z' : null,
      engine_bundled: false,
    }),
    qelm_detect_retail: () => retailFolder,
    qelm_set_retail: (args) => {
      if (args!.path !== retailFolder) return false
      install.retail = retailFolder
      return true
    },
    ...answers,
  })
  const pinia = createPinia()
  setActivePinia(pinia)
  await useGameStore().init()
  const wrapper = mount(FirstRun, { global: { plugins: [pinia, i18n] } })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

const step = (wrapper: VueWrapper) => wrapper.find('.first-run-card').attributes('data-step')
const alert = (wrapper: VueWrapper) => wrapper.find('[role="alert"]')

describe('FirstRun', () => {
  it('finds the game folder and uses it once confirmed', async () => {
    const wrapper = await firstRun({ executable: true, retail: null })
    expect(wrapper.find('.first-run-logo').html()).toContain('QELM<span>80Z</span>')
    expect(step(wrapper)).toBe('found')
    expect(wrapper.find('.first-run-path').text()).toBe(retailFolder)
    await wrapper.find('.first-run-confirm').trigger('click')
    await flushPromises()
    expect(bridge.commands('qelm_set_retail')).toEqual([{ path: retailFolder }])
    expect(useGameStore().resources.ready).toBe(true)
  })

  it('shows the scan while detection runs, and a failed detection as nothing found', async () => {
    let fail!: (reason: string) => void
    const wrapper = await firstRun({ executable: true, retail: null }, { qelm_detect_retail: () => new Promise((_, reject) => (fail = reject)) })
    expect(step(wrapper)).toBe('scan')
    expect(wrapper.find('.first-run-card').classes()).toContain('center')
    fail('job failed')
    await flushPromises()
    expect(step(wrapper)).toBe('missing')
  })

  it('marks a folder without the game files as wrong and stays; "not this one" goes on to choosing', async () => {
    const wrapper = await firstRun({ executable: true, retail: null }, { qelm_detect_retail: () => 'C:\\Games\\Empty' })
    await wrapper.find('.first-run-confirm').trigger('click')
    await flushPromises()
    expect(step(wrapper)).toBe('found')
    expect(alert(wrapper).text()).toBe('That folder has no game files (ra2md.mix). Choose the Yuri\'s Revenge install folder.')
    await wrapper.find('.first-run-other').trigger('click')
    expect(step(wrapper)).toBe('missing')
    expect(alert(wrapper).exists()).toBe(true)
  })

  it('an error while storing the folder leaves the screen as it was', async () => {
    const wrapper = await firstRun({ executable: true, retail: null }, { qelm_set_retail: () => Promise.reject('disk full') })
    await wrapper.find('.first-run-confirm').trigger('click')
    await flushPromises()
    expect(step(wrapper)).toBe('found')
    expect(alert(wrapper).exists()).toBe(false)
    expect(wrapper.find('.first-run-confirm').attributes('disabled')).toBeUndefined()
  })

  it.each([
    ['a folder with the game files', retailFolder, true, false],
    ['a folder without them', '/tmp/nothing', false, true],
    // Nothing was chosen, so nothing is said about a folder.
    ['a cancelled picker', null, false, false],
  ])('choosing %s: ready, else the wrong-folder alert for a folder chosen', async (_, chosen, ready, alerted) => {
    const wrapper = await firstRun({ executable: true, retail: null }, {
      qelm_detect_retail: () => null,
      qelm_configure: (args) => {
        expect(args).toEqual({ kind: 'retail' })
        if (chosen !== null) install.retail = chosen
        return null
      },
    })
    expect(step(wrapper)).toBe('missing')
    await wrapper.find('.first-run-pick').trigger('click')
    await flushPromises()
    expect(useGameStore().resources.ready).toBe(ready)
    expect(alert(wrapper).exists()).toBe(alerted)
  })

  it('a folder dropped on the window is used: the first path counts', async () => {
    const wrapper = await firstRun({ executable: true, retail: null }, { qelm_detect_retail: () => null })
    bridge.emit(dragEnterEvent, null)
    await flushPromises()
    expect(wrapper.find('.first-run-drop').classes()).toContain('over')
    bridge.emit(dragDropEvent, { paths: ['/tmp/other'], position: { x: 1, y: 1 } })
    await flushPromises()
    expect(wrapper.find('.first-run-drop').classes()).not.toContain('over')
    expect(alert(wrapper).exists()).toBe(true)
    bridge.emit(dragDropEvent, { paths: [retailFolder, '/tmp/other'], position: { x: 1, y: 1 } })
    await flushPromises()
    expect(bridge.commands('qelm_set_retail').map((args) => args.path)).toEqual(['/tmp/other', retailFolder])
    expect(useGameStore().resources.ready).toBe(true)
  })

  it('skipping is stored across starts', async () => {
    const wrapper = await firstRun({ executable: true, retail: null }, { qelm_detect_retail: () => null })
    await wrapper.find('.first-run-skip').trigger('click')
    expect(useDesktopStore().setupSkipped).toBe(true)
    await flushPromises()
    expect(JSON.parse(localStorage.getItem('qelm.desktop')!)).toMatchObject({ setupSkipped: true })
  })

  it('without an engine shows only the engine card, and looks for the game once an engine is chosen', async () => {
    const wrapper = await firstRun({ executable: false, retail: null }, {
      qelm_configure: (args) => {
        expect(args).toEqual({ kind: 'executable' })
        install.executable = true
        return null
      },
    })
    expect(step(wrapper)).toBe('engine')
    expect(wrapper.findAll('.first-run-card')).toHaveLength(1)
    expect(bridge.commands('qelm_detect_retail')).toEqual([])
    await wrapper.find('.first-run-card .btn-primary').trigger('click')
    await flushPromises()
    expect(bridge.commands('qelm_detect_retail')).toHaveLength(1)
    expect(step(wrapper)).toBe('found')
  })

  it('asks the build identity again once an engine is chosen', async () => {
    const wrapper = await firstRun({ executable: false, retail: null }, {
      qelm_build_identity: () => (install.executable ? 'abc123.hd' : 'unknown'),
      qelm_configure: () => {
        install.executable = true
        return null
      },
    })
    expect(useGameStore().build).toBe('unknown')
    await wrapper.find('.first-run-card .btn-primary').trigger('click')
    await flushPromises()
    expect(useGameStore().build).toBe('abc123.hd')
  })
})
