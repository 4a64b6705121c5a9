import { describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import GameSettingsPanel from '../../../game/settings/GameSettingsPanel.vue'
import { useConfirmStore } from '../../../shared/confirmStore'
import { useToastStore } from '../../../shared/toastStore'
import { i18n } from '../../../shared/locales'
import { installEngineBridge, type CommandAnswer, type EngineBridge } from '../support/engineBridge'
import { mountedGameParts } from '../support/gameParts'

const bytes = (text: string): Uint8Array => new Uint8Array(Buffer.from(text, 'latin1'))
const text = (data: unknown): string => Buffer.from(data as Uint8Array).toString('latin1')

let bridge: EngineBridge
const mounted = mountedGameParts()

async function panel(answers: Record<string, CommandAnswer>) {
  bridge = installEngineBridge(answers)
  const pinia = createPinia()
  setActivePinia(pinia)
  const wrapper = mount(GameSettingsPanel, { attachTo: document.body, global: { plugins: [pinia, i18n] } })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

const setting = (wrapper: VueWrapper, id: string) => wrapper.find(`[data-setting="${id}"]`)
const toasts = () => useToastStore().toasts.map((toast) => `${toast.kind}: ${toast.text}`)
const writes = () => bridge.commands('qelm_write_settings').map((args) => text(args.bytes))

/** A settings file on disk that the commands read and replace. */
function disk(initial: string | null) {
  const file = { content: initial === null ? null : bytes(initial) }
  return {
    file,
    answers: {
      qelm_read_settings: () => file.content,
      qelm_write_settings: (args: Record<string, unknown> | undefined) => {
        file.content = args!.bytes as Uint8Array
        return null
      },
    } satisfies Record<string, CommandAnswer>,
  }
}

describe('GameSettingsPanel', () => {
  it('shows the four groups with the file\'s values, the inverted scroll rate and the volume as a percentage', async () => {
    const { answers } = disk('[QELM]\nFullScreen=yes\nZoom=1.5\n[Options]\nScrollRate=1\n[Audio]\nSoundVolume=0.35\n')
    const wrapper = await panel(answers)
    expect(wrapper.findAll('legend').map((legend) => legend.text())).toEqual(['Display', 'Audio', 'Controls', 'Interface'])
    expect((setting(wrapper, 'fullScreen').find('input').element as HTMLInputElement).checked).toBe(true)
    expect(setting(wrapper, 'zoom').find('[role="combobox"]').text()).toContain('150%')
    expect(setting(wrapper, 'detail').find('[role="combobox"]').text()).toContain('High')
    expect(setting(wrapper, 'scrollRate').find('.game-settings-value').text()).toBe('5')
    expect(setting(wrapper, 'soundVolume').find('.game-settings-value').text()).toBe('35%')
    expect(setting(wrapper, 'shiftQueueCount').exists()).toBe(false)
    expect(wrapper.find('.game-settings-actions').classes()).not.toContain('dirty')
    expect(wrapper.find('.game-settings-save').attributes('disabled')).toBeDefined()
  })

  it('shows the queued-orders count only while queueing with Shift is on', async () => {
    const wrapper = await panel(disk(null).answers)
    await setting(wrapper, 'shiftQueue').find('input').setValue(true)
    expect(setting(wrapper, 'shiftQueueCount').find('.game-settings-value').text()).toBe('5')
  })

  it('saves only the changed settings into the file as it is on disk at save time', async () => {
    const { file, answers } = disk('[QELM]\r\nZoom=100 ; mine\r\n')
    const wrapper = await panel(answers)
    await setting(wrapper, 'soundVolume').find('input').setValue('55')
    await setting(wrapper, 'scrollRate').find('input').setValue('6')
    expect(wrapper.find('.game-settings-dirty').text()).toBe('Unsaved changes')
    file.content = bytes('; edited by the engine\r\n[QELM]\r\nZoom=100 ; mine\r\n')
    await wrapper.find('.game-settings-save').trigger('click')
    await flushPromises()
    expect(writes()).toEqual(['; edited by the engine\r\n[QELM]\r\nZoom=100 ; mine\r\n\r\n[Audio]\r\nSoundVolume=0.550000\r\n\r\n[Options]\r\nScrollRate=0\r\n'])
    expect(toasts()).toEqual(['success: Saved'])
    expect(wrapper.find('.game-settings-actions').classes()).not.toContain('dirty')
  })

  const onDisk = bytes('[QELM]\nZoom=100\n')
  it.each([
    { failing: 'the re-read', reads: [onDisk, 'read failed'], writeFailures: [] as string[] },
    { failing: 'the write', reads: [onDisk, onDisk], writeFailures: ['settings too large'] },
  ])('when $failing fails, the save fails as a whole and the changes stay unsaved', async ({ failing, reads, writeFailures }) => {
    const wrapper = await panel({
      qelm_read_settings: () => {
        const next = reads.shift()
        if (typeof next === 'string') throw next
        return next
      },
      qelm_write_settings: () => {
        const failure = writeFailures.shift()
        if (failure) throw failure
        return null
      },
    })
    await setting(wrapper, 'fullScreen').find('input').setValue(true)
    await wrapper.find('.game-settings-save').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual(['error: Could not save. Try again.'])
    expect(wrapper.find('.game-settings-actions').classes()).toContain('dirty')
    // Never the changed keys alone over a file that could not be read.
    expect(bridge.commands('qelm_write_settings')).toHaveLength(failing === 'the re-read' ? 0 : 1)
  })

  it('shows the load failure instead of the editor, and the loading text before the answer', async () => {
    let fail!: (reason: string) => void
    const wrapper = await panel({ qelm_read_settings: () => new Promise((_, reject) => (fail = reject)) })
    expect(wrapper.find('.hint + .hint').text()).toBe('Loading…')
    fail('no user folder')
    await flushPromises()
    expect(wrapper.find('[role="alert"]').text()).toBe('Could not read the game settings.')
    expect(wrapper.find('.game-settings-groups').exists()).toBe(false)
  })

  it('restores the defaults only after the confirmation, and writes nothing until saved', async () => {
    const wrapper = await panel(disk('[QELM]\nFullScreen=yes\n[Audio]\nSoundVolume=0.1\n').answers)
    await wrapper.find('.game-settings-reset').trigger('click')
    const confirm = useConfirmStore()
    expect(confirm.pending?.title).toBe('Reset the game settings?')
    confirm.pending!.answer(false)
    await flushPromises()
    expect(wrapper.find('.game-settings-actions').classes()).not.toContain('dirty')
    await wrapper.find('.game-settings-reset').trigger('click')
    confirm.pending!.answer(true)
    await flushPromises()
    expect((setting(wrapper, 'fullScreen').find('input').element as HTMLInputElement).checked).toBe(false)
    expect(setting(wrapper, 'soundVolume').find('.game-settings-value').text()).toBe('70%')
    expect(bridge.commands('qelm_write_settings')).toEqual([])
    await wrapper.find('.game-settings-save').trigger('click')
    await flushPromises()
    expect(writes()).toEqual(['[QELM]\nFullScreen=no\n[Audio]\nSoundVolume=0.700000\n'])
  })
})
