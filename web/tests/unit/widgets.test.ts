import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import AppSelect from '../../shared/widgets/AppSelect.vue'
import { placePopup } from '../../shared/widgets/popupList'
import { useConfirmStore } from '../../shared/confirmStore'
import { activeCover, pageTitle, presenceState, type CoverInputs } from '../../app/frameRules'
import { useToastStore } from '../../shared/toastStore'
import { i18n } from '../../shared/locales'

const view = { width: 1200, height: 800 }

describe('popup placement', () => {
  it.each([
    // trigger top/bottom/left/width, content height/width -> upward, left, offset, maxHeight
    ['room below', { top: 100, bottom: 130, left: 50, width: 120 }, { height: 200, width: 100 }, [false, 50, 134, 658]],
    ['near the bottom, more room above', { top: 700, bottom: 730, left: 50, width: 120 }, { height: 200, width: 100 }, [true, 50, 104, 688]],
    ['fits below even near the bottom', { top: 700, bottom: 730, left: 50, width: 120 }, { height: 40, width: 100 }, [false, 50, 734, 80]],
    ['too tall both ways, more room below', { top: 300, bottom: 330, left: 50, width: 120 }, { height: 900, width: 100 }, [false, 50, 334, 458]],
    ['kept off the right edge', { top: 100, bottom: 130, left: 1150, width: 40 }, { height: 50, width: 200 }, [false, 992, 134, 658]],
    ['kept off the left edge', { top: 100, bottom: 130, left: 2, width: 40 }, { height: 50, width: 60 }, [false, 8, 134, 658]],
    ['never shorter than 80 pixels', { top: 20, bottom: 780, left: 50, width: 40 }, { height: 300, width: 60 }, [false, 50, 784, 80]],
  ] as const)('%s', (_name, trigger, content, [upward, left, offset, maxHeight]) => {
    const placed = placePopup(trigger, content, view)
    expect(placed).toEqual({ upward, left, offset, maxHeight, minWidth: trigger.width })
  })
})

describe('AppSelect keys', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })

  const fruit = [
    { value: 'apple', label: 'Apple' },
    { value: 'avocado', label: 'Avocado', disabled: true },
    { value: 'banana', label: 'Banana' },
    { value: 'blueberry', label: 'Blueberry' },
    { value: 'cherry', label: 'Cherry' },
  ]

  function select(initial: string, options: { value: string; label: string; disabled?: boolean }[] = fruit) {
    const value = ref(initial)
    const changes: string[] = []
    const wrapper = mount(
      defineComponent(() => () =>
        h(AppSelect, {
          modelValue: value.value,
          options,
          label: 'Fruit',
          'onUpdate:modelValue': (v: string | number) => {
            v = String(v)
            changes.push(v)
            value.value = v
          },
        }),
      ),
      { attachTo: document.body, global: { plugins: [i18n] } },
    )
    const trigger = wrapper.find('button')
    const key = async (k: string) => {
      await trigger.trigger('keydown', { key: k })
      await nextTick()
    }
    const activeLabel = () => document.querySelector('.popup-item.active .popup-label')?.textContent
    return { wrapper, trigger, key, changes, activeLabel }
  }

  it('opens on the selected option, skips disabled ones and wraps around', async () => {
    const s = select('banana')
    expect(s.trigger.text()).toContain('Banana')
    await s.key('ArrowDown')
    expect(s.trigger.attributes('aria-expanded')).toBe('true')
    expect(s.activeLabel()).toBe('Banana')
    await s.key('ArrowUp')
    expect(s.activeLabel()).toBe('Apple')
    await s.key('ArrowUp')
    expect(s.activeLabel()).toBe('Cherry')
    await s.key('Home')
    expect(s.activeLabel()).toBe('Apple')
    await s.key('ArrowDown')
    expect(s.activeLabel()).toBe('Banana')
    await s.key('End')
    await s.key('Enter')
    expect(s.changes).toEqual(['cherry'])
    expect(s.trigger.attributes('aria-expanded')).toBe('false')
    s.wrapper.unmount()
  })

  it('steps through one initial with a letter typed after a pause, and searches typed prefixes', async () => {
    const s = select('apple')
    await s.key(' ')
    vi.useFakeTimers()
    await s.key('b')
    expect(s.activeLabel()).toBe('Banana')
    // Within the pause "bb" is one search text, which no label starts with.
    await s.key('b')
    expect(s.activeLabel()).toBe('Banana')
    vi.setSystemTime(Date.now() + 1000)
    await s.key('b')
    expect(s.activeLabel()).toBe('Blueberry')
    vi.setSystemTime(Date.now() + 1000)
    await s.key('c')
    expect(s.activeLabel()).toBe('Cherry')
    vi.setSystemTime(Date.now() + 1000)
    await s.key('b')
    await s.key('a')
    expect(s.activeLabel()).toBe('Banana')
    vi.setSystemTime(Date.now() + 1000)
    await s.key('z')
    expect(s.activeLabel()).toBe('Banana')
    vi.useRealTimers()
    await s.key('Escape')
    expect(s.trigger.attributes('aria-expanded')).toBe('false')
    expect(s.changes).toEqual([])
    s.wrapper.unmount()
  })

  it('searches from the active item once a second character is typed', async () => {
    const s = select('alpha', [
      { value: 'alpha', label: 'Alpha' },
      { value: 'aardvark', label: 'Aardvark' },
      { value: 'beta', label: 'Beta' },
    ])
    await s.key('ArrowDown')
    await s.key('a')
    expect(s.activeLabel()).toBe('Aardvark')
    await s.key('a')
    expect(s.activeLabel()).toBe('Aardvark')
    s.wrapper.unmount()
  })

  it('names the active option to assistive technology while open', async () => {
    const s = select('banana')
    expect(s.trigger.attributes('aria-activedescendant')).toBeUndefined()
    await s.key('ArrowDown')
    await s.key('ArrowDown')
    const active = document.querySelector('.popup-item.active')!
    expect(active.id).not.toBe('')
    expect(s.trigger.attributes('aria-activedescendant')).toBe(active.id)
    expect(document.querySelectorAll(`[id="${active.id}"]`).length).toBe(1)
    await s.key('Escape')
    expect(s.trigger.attributes('aria-activedescendant')).toBeUndefined()
    s.wrapper.unmount()
  })

  it('emits nothing when the chosen option is already selected', async () => {
    const s = select('banana')
    await s.key('Enter')
    await s.key('Enter')
    expect(s.changes).toEqual([])
    s.wrapper.unmount()
  })
})

describe('confirm and toast stores', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('answers an open question with false when a second one is asked', async () => {
    const confirm = useConfirmStore()
    const first = confirm.ask({ title: 'One', action: 'Go' })
    const second = confirm.ask({ title: 'Two', action: 'Go', danger: true })
    await expect(first).resolves.toBe(false)
    expect(confirm.pending?.title).toBe('Two')
    confirm.pending!.answer(true)
    await expect(second).resolves.toBe(true)
    expect(confirm.pending).toBeNull()
  })

  it('keeps only the newer of two toasts with the same text and drops each after its time', () => {
    vi.useFakeTimers()
    const toast = useToastStore()
    toast.show('Saved', 'success')
    toast.show('Oops', 'error')
    vi.advanceTimersByTime(3000)
    toast.show('Saved', 'success')
    expect(toast.toasts.map((t) => [t.id, t.text])).toEqual([
      [2, 'Oops'],
      [3, 'Saved'],
    ])
    vi.advanceTimersByTime(3999)
    expect(toast.toasts).toHaveLength(2)
    vi.advanceTimersByTime(1)
    expect(toast.toasts.map((t) => t.text)).toEqual([])
    vi.useRealTimers()
  })
})

describe('page title and covers', () => {
  it.each([
    [null, '', 0, 'QELM80Z'],
    ['Lobby', '', 0, 'Lobby · QELM80Z'],
    ['Lobby', '', 3, '(3) Lobby · QELM80Z'],
    ['Lobby', 'Match found', 3, '【Match found】Lobby · QELM80Z'],
    [null, '', 2, '(2) QELM80Z'],
  ])('title %j headline %j waiting %d', (title, headline, waiting, expected) => {
    expect(pageTitle(title, headline, waiting)).toBe(expected)
  })

  it.each([
    ['', '', 'online'],
    ['r1', 'waiting', 'room'],
    ['r1', 'connecting', 'in_game'],
    ['r1', 'playing', 'in_game'],
    ['r1', 'ended', 'room'],
  ])('presence in room %j with phase %j is %s', (roomId, phase, expected) => {
    expect(presenceState(roomId, phase)).toBe(expected)
  })

  const base: CoverInputs = {
    outdated: false,
    allowedBuilds: [],
    engineBuild: 'abc',
    tab: 'play',
    gameActive: false,
    gamePhase: 'idle',
    lastGameResult: false,
  }

  it.each([
    [{}, null],
    [{ outdated: true }, 'update'],
    [{ outdated: true, tab: 'solo' }, null],
    [{ allowedBuilds: ['xyz'] }, 'update'],
    [{ allowedBuilds: ['abc'] }, null],
    [{ allowedBuilds: ['xyz'], engineBuild: '' }, null],
    [{ gameActive: true, gamePhase: 'running' }, 'game'],
    [{ gameActive: true, gamePhase: 'running', tab: 'stats' }, null],
    [{ gameActive: true, outdated: true }, 'update'],
    [{ lastGameResult: true }, 'result'],
    [{ lastGameResult: true, gamePhase: 'error' }, null],
    [{ lastGameResult: true, gameActive: true, tab: 'library' }, null],
  ] as const)('%j -> %s', (change, expected) => {
    expect(activeCover({ ...base, ...change })).toBe(expected)
  })
})
