import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { BridgeEvent, NativeBridge } from '../../shared/bridge'
import { handleCloseRequest, quitApp } from '../../app/closeFlow'
import { useConfirmStore } from '../../shared/confirmStore'
import { useDesktopStore } from '../../shared/desktopStore'
import { externalAddress, isReloadKey, keepsContextMenu } from '../../app/hookDocument'
import { install } from '../../app/runtime'
import { routes } from '../../app/routes'
import { useGameStore, type GamePhase } from '../../game/gameStore'
import { forgetPlatform } from '../../game/run/platform'
import { i18n } from '../../shared/locales'

let invoked: [string, unknown][]
let listeners: Map<string, (e: BridgeEvent) => void>

beforeEach(() => {
  localStorage.clear()
  forgetPlatform()
  setActivePinia(createPinia())
  invoked = []
  listeners = new Map()
  const bridge: NativeBridge = {
    invoke: async (command, args) => {
      invoked.push([command, args])
      return command === 'qelm_build_identity' ? 'abc' : null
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
  document.body.innerHTML = ''
})

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
const commands = () => invoked.map(([command]) => command)

// Only this test installs the runtime: its document listeners stay for the file's lifetime.
describe('install', () => {
  it('marks the page, merges the desktop texts, hooks the document and reports ready last', async () => {
    i18n.global.locale.value = 'en'
    expect(i18n.global.t('errors.engine_failed')).toBe('The game engine stopped with an error; this game was cancelled')
    install(createRouter({ history: createMemoryHistory(), routes }))
    expect(document.documentElement.classList.contains('desktop')).toBe(true)
    expect(i18n.global.t('errors.engine_failed')).toBe('The game stopped unexpectedly')
    await settle()
    expect(commands()).toEqual(['qelm_set_tray', 'qelm_page_ready'])
    expect([...listeners.keys()].sort()).toEqual(['qelm://close-requested', 'qelm://tray'])
    listeners.get('qelm://close-requested')!({ event: 'qelm://close-requested', payload: null })
    expect(useDesktopStore().closePrompt).toBe(true)

    // What reached the end of the page's own handling, and stopped there.
    const reached: boolean[] = []
    const record = (event: Event) => {
      reached.push(event.defaultPrevented)
      event.preventDefault()
    }
    window.addEventListener('click', record)
    window.addEventListener('contextmenu', record)
    window.addEventListener('keydown', record)
    document.body.innerHTML = `
      <a id="away" href="https://example.org/news?x=1"><b><span id="inner">read</span></b></a>
      <a id="here" href="/lobby">lobby</a>
      <a id="mail" href="mailto:team@example.org">mail</a>
      <input id="name" type="text" /><input id="tick" type="checkbox" /><textarea id="note"></textarea>`
    invoked = []
    const click = (id: string) => document.getElementById(id)!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))
    click('inner')
    click('here')
    click('mail')
    await settle()
    expect(reached).toEqual([true, false, false])
    expect(invoked).toEqual([['qelm_open_url', { url: 'https://example.org/news?x=1' }]])

    reached.length = 0
    for (const id of ['name', 'note', 'tick', 'inner'])
      document.getElementById(id)!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))
    expect(reached).toEqual([false, false, true, true])

    reached.length = 0
    for (const init of [{ key: 'F5' }, { key: 'r', ctrlKey: true }, { key: 'R', metaKey: true }, { key: 'r' }])
      document.getElementById('name')!.dispatchEvent(new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true }))
    expect(reached).toEqual([true, true, true, false])
  })
})

describe('links', () => {
  const page = 'http://app.local'
  it.each([
    // link markup, clicked element -> address opened outside, or null
    ['<a href="/rooms/r1">x</a>', 'a', null],
    ['<a href="http://app.local/maps">x</a>', 'a', null],
    ['<a href="https://example.org/a">x</a>', 'a', 'https://example.org/a'],
    ['<a href="http://app.local:8080/">x</a>', 'a', 'http://app.local:8080/'],
    ['<a href="//cdn.example.org/f">x</a>', 'a', 'http://cdn.example.org/f'],
    ['<a href="https://example.org/a"><span>in</span></a>', 'span', 'https://example.org/a'],
    ['<a href="mailto:team@example.org">x</a>', 'a', null],
    ['<a href="javascript:void 0">x</a>', 'a', null],
    ['<a name="top"><span>in</span></a>', 'span', null],
    ['<div><span>plain</span></div>', 'span', null],
  ])('%s, clicking %s: %s', (markup, clicked, expected) => {
    document.body.innerHTML = markup
    expect(externalAddress(document.body.querySelector(clicked), page, `${page}/lobby`)).toBe(expected)
  })

  it('the nearest enclosing link with an address counts', () => {
    // Nested links cannot be written as markup; built by hand they show which one counts.
    document.body.innerHTML = '<a href="https://outer.example.org/"><div></div></a>'
    const inner = document.createElement('a')
    inner.setAttribute('href', '/inner')
    inner.innerHTML = '<span>x</span>'
    document.body.querySelector('div')!.append(inner)
    expect(externalAddress(inner.querySelector('span'), page, page)).toBeNull()
    inner.removeAttribute('href')
    expect(externalAddress(inner.querySelector('span'), page, page)).toBe('https://outer.example.org/')
  })
})

describe('the context menu and reload keys', () => {
  it.each([
    ['<input type="text">', true],
    ['<input>', true],
    ['<input type="search">', true],
    ['<input type="password">', true],
    ['<textarea></textarea>', true],
    ['<input type="checkbox">', false],
    ['<button>b</button>', false],
    ['<p>text</p>', false],
  ])('%s keeps the context menu: %s', (markup, kept) => {
    document.body.innerHTML = markup
    expect(keepsContextMenu(document.body.firstElementChild)).toBe(kept)
  })

  it.each([
    [{ key: 'F5' }, true],
    [{ key: 'r', ctrlKey: true }, true],
    [{ key: 'R', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'r', metaKey: true }, true],
    [{ key: 'r' }, false],
    [{ key: 'F4' }, false],
    [{ key: 't', ctrlKey: true }, false],
  ])('%j reloads: %s', (init, reloads) => {
    expect(isReloadKey(new KeyboardEvent('keydown', init))).toBe(reloads)
  })
})

describe('closing the window', () => {
  it.each([
    ['tray', ['qelm_hide'], false],
    ['quit', ['qelm_quit'], false],
    ['ask', [], true],
  ] as const)('with close action %s', async (action, expected, prompts) => {
    const desktop = useDesktopStore()
    desktop.closeAction = action
    handleCloseRequest()
    await settle()
    expect(commands()).toEqual(expected)
    expect(desktop.closePrompt).toBe(prompts)
  })

  it.each(['running', 'spawning'] as const)('while %s shows the window and asks before quitting; a refusal quits nothing', async (phase) => {
    useGameStore().phase = phase
    const stop = () => commands().filter((c) => c === 'qelm_quit' || c === 'qelm_kill')
    const confirm = useConfirmStore()
    const refused = quitApp()
    await settle()
    expect(commands()).toEqual(['qelm_show'])
    expect(confirm.pending?.danger).toBe(true)
    confirm.pending!.answer(false)
    await refused
    expect([stop(), useGameStore().phase]).toEqual([[], phase])

    const accepted = quitApp()
    await settle()
    confirm.pending!.answer(true)
    await accepted
    expect(commands()).toEqual(['qelm_show', 'qelm_show', 'qelm_quit'])
  })

  it('with close action "quit" during a game goes through the same question', async () => {
    useGameStore().phase = 'running'
    useDesktopStore().closeAction = 'quit'
    handleCloseRequest()
    await settle()
    expect(commands()).toEqual(['qelm_show'])
    useConfirmStore().pending!.answer(false)
    await settle()
    expect(commands()).toEqual(['qelm_show'])
  })

  it.each(['idle', 'finished', 'error'] as GamePhase[])('when %s quits without asking', async (phase) => {
    useGameStore().phase = phase
    await quitApp()
    expect(commands()).toEqual(['qelm_quit'])
    expect(useConfirmStore().pending).toBeNull()
  })
})
