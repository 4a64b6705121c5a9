import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { BridgeEvent, NativeBridge } from '../../shell/bridge'
import { handleCloseRequest, quitApp } from '../../shell/closeFlow'
import { useConfirmStore } from '../../shell/confirmStore'
import { useDesktopStore } from '../../shell/desktopStore'
import { features } from '../../shell/features'
import { install } from '../../shell/runtime'
import { routes } from '../../shell/routes'
import { i18n } from '../../locales'

let invoked: string[]
let listeners: Map<string, (e: BridgeEvent) => void>

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  invoked = []
  listeners = new Map()
  const bridge: NativeBridge = {
    invoke: async (command) => {
      invoked.push(command)
      return null
    },
    listen: async (event, handler) => {
      listeners.set(event, handler)
      return () => listeners.delete(event)
    },
  }
  window.__QELM__ = bridge
})

afterEach(() => {
  delete window.__QELM__
  features.gamePhase = 'idle'
})

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('install', () => {
  it('marks the page, merges the desktop texts, listens for close requests and reports ready last', async () => {
    i18n.global.locale.value = 'en'
    expect(i18n.global.t('errors.engine_failed')).toBe('The game engine stopped with an error; this game was cancelled')
    install(createRouter({ history: createMemoryHistory(), routes }))
    expect(document.documentElement.classList.contains('desktop')).toBe(true)
    expect(i18n.global.t('errors.engine_failed')).toBe('The game stopped unexpectedly')
    await settle()
    expect(invoked).toEqual(['qelm_page_ready'])
    listeners.get('qelm://close-requested')!({ event: 'qelm://close-requested', payload: null })
    expect(useDesktopStore().closePrompt).toBe(true)
  })
})

describe('closing the window', () => {
  it.each([
    ['tray', ['qelm_hide'], false],
    ['quit', ['qelm_quit'], false],
    ['ask', [], true],
  ] as const)('with close action %s', async (action, commands, prompts) => {
    const desktop = useDesktopStore()
    desktop.closeAction = action
    handleCloseRequest()
    await settle()
    expect(invoked).toEqual(commands)
    expect(desktop.closePrompt).toBe(prompts)
  })

  it('shows the window and asks before quitting during a game; a refusal quits nothing', async () => {
    features.gamePhase = 'running'
    const confirm = useConfirmStore()
    const refused = quitApp()
    await settle()
    expect(invoked).toEqual(['qelm_show'])
    expect(confirm.pending?.danger).toBe(true)
    confirm.pending!.answer(false)
    await refused
    expect(invoked).toEqual(['qelm_show'])

    const accepted = quitApp()
    await settle()
    confirm.pending!.answer(true)
    await accepted
    expect(invoked).toEqual(['qelm_show', 'qelm_show', 'qelm_quit'])
  })
})
