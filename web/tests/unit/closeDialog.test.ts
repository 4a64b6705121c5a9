import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import CloseDialog from '../../app/CloseDialog.vue'
import { handleCloseRequest } from '../../app/closeFlow'
import { useDesktopStore } from '../../shared/desktopStore'
import { i18n } from '../../shared/locales'
import type { EngineBridge } from './support/engineBridge'
import { freshDesktopPage } from './support/desktopPage'

let bridge: EngineBridge
let wrapper: VueWrapper

beforeEach(() => {
  bridge = freshDesktopPage()
  wrapper = mount(CloseDialog, { attachTo: document.body, global: { plugins: [i18n] } })
})

afterEach(() => {
  wrapper.unmount()
  delete window.__QELM__
  document.body.innerHTML = ''
})

const dialog = () => document.querySelector<HTMLElement>('.modal')
const rememberBox = () => document.querySelector<HTMLInputElement>('.modal input[type="checkbox"]')!
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('.modal button')].find((b) => b.textContent?.trim() === text)!
const windowCommands = () => bridge.invoked.map(([command]) => command).filter((c) => c !== 'qelm_build_identity' && c !== 'qelm_status')

async function closeRequest(): Promise<void> {
  handleCloseRequest()
  await flushPromises()
}

async function untick(): Promise<void> {
  rememberBox().checked = false
  rememberBox().dispatchEvent(new Event('change'))
  await flushPromises()
}

describe('CloseDialog', () => {
  it('asks with the box ticked, and a ticked choice is remembered', async () => {
    await closeRequest()
    expect(dialog()?.getAttribute('aria-label')).toBe('Close the window?')
    expect(rememberBox().checked).toBe(true)
    button('Move to tray').click()
    await flushPromises()
    expect([useDesktopStore().closePrompt, useDesktopStore().closeAction, windowCommands()]).toEqual([false, 'tray', ['qelm_hide']])
    expect(dialog()).toBeNull()
    // Remembered: the next close goes to the tray without asking.
    await closeRequest()
    expect([dialog(), windowCommands()]).toEqual([null, ['qelm_hide', 'qelm_hide']])
  })

  it('answered with the box cleared asks again next time, the box ticked again', async () => {
    await closeRequest()
    await untick()
    button('Quit QELM80Z').click()
    await flushPromises()
    expect([useDesktopStore().closeAction, windowCommands()]).toEqual(['ask', ['qelm_quit']])
    await closeRequest()
    expect(dialog()).not.toBeNull()
    expect(rememberBox().checked).toBe(true)
  })

  it('dismissed, it only closes: nothing stored, nothing done, and the next showing is ticked', async () => {
    await closeRequest()
    await untick()
    dialog()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await flushPromises()
    expect([dialog(), useDesktopStore().closePrompt, useDesktopStore().closeAction, windowCommands()]).toEqual([null, false, 'ask', []])
    await closeRequest()
    expect(rememberBox().checked).toBe(true)
    document.querySelector<HTMLButtonElement>('.modal-head button[aria-label="Close"]')!.click()
    await flushPromises()
    expect([dialog(), windowCommands()]).toEqual([null, []])
  })

  it.each([
    [true, false],
    [false, true],
  ])('with a tray host %s, the dialog says that the window will be minimized instead: %s', async (hosted, said) => {
    wrapper.unmount()
    bridge = freshDesktopPage({ qelm_status: () => ({ executable: true, retail: true, detail: null, engine_path: null, engine_bundled: true, tray_hosted: hosted }) })
    wrapper = mount(CloseDialog, { attachTo: document.body, global: { plugins: [i18n] } })
    await closeRequest()
    expect(document.querySelector('.close-no-tray')?.textContent ?? null).toBe(said ? 'This desktop has no system tray: the window will be minimized instead.' : null)
  })
})
