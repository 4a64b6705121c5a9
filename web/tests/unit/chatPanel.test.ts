import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import ChatPanel, { type ChatLine } from '../../play/social/ChatPanel.vue'
import { usePlayerCardStore } from '../../play/social/playerCardStore'
import { i18n } from '../../shared/locales'

const mounted: VueWrapper[] = []

beforeEach(() => {
  setActivePinia(createPinia())
  i18n.global.locale.value = 'en'
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
})

function panel(props: { lines?: ChatLine[]; tabs?: boolean; emptyHint?: string; send?: (text: string) => Promise<boolean | void> }) {
  const sent: string[] = []
  const wrapper = mount(ChatPanel, {
    props: {
      lines: props.lines ?? [],
      tabs: props.tabs,
      emptyHint: props.emptyHint,
      placeholder: 'Say something',
      send:
        props.send ??
        (async (text: string) => {
          sent.push(text)
        }),
    },
    global: { plugins: [i18n] },
    attachTo: document.body,
  })
  mounted.push(wrapper)
  return { wrapper, sent }
}

async function type(wrapper: VueWrapper, text: string): Promise<void> {
  await wrapper.find('input').setValue(text)
  await wrapper.find('form').trigger('submit')
  await flushPromises()
}

const field = (wrapper: VueWrapper) => (wrapper.find('input').element as HTMLInputElement).value

describe('sending', () => {
  it.each([
    ['2048 bytes of three-byte characters', '中'.repeat(682) + 'ab', true],
    ['2049 bytes (683 three-byte characters)', '中'.repeat(683), false],
    ['2048 one-byte characters', 'a'.repeat(2048), true],
    ['blank text', '   ', false],
  ])('%s', async (_name, text, goes) => {
    const { wrapper, sent } = panel({})
    await type(wrapper, text)
    if (goes) {
      expect(sent).toEqual([text.trim()])
      expect(field(wrapper)).toBe('')
    } else {
      expect(sent).toEqual([])
      expect(field(wrapper)).toBe(text)
    }
  })

  it('sends the trimmed text and empties the field', async () => {
    const { wrapper, sent } = panel({})
    await type(wrapper, '  gl hf  ')
    expect(sent).toEqual(['gl hf'])
    expect(field(wrapper)).toBe('')
  })

  it.each([
    ['answers false', async () => false],
    ['fails', async () => Promise.reject(new Error('muted'))],
  ])('a send that %s puts the text back into the empty field', async (_name, send) => {
    const { wrapper } = panel({ send })
    await type(wrapper, 'hello')
    expect(field(wrapper)).toBe('hello')
  })

  it('a failed send leaves what the user typed meanwhile', async () => {
    let refuse: (ok: boolean) => void = () => undefined
    const { wrapper } = panel({ send: () => new Promise<boolean>((resolve) => (refuse = resolve)) })
    await type(wrapper, 'first')
    expect(wrapper.find('button[type=submit]').attributes('disabled')).toBeDefined()
    await wrapper.find('input').setValue('second')
    refuse(false)
    await flushPromises()
    expect(field(wrapper)).toBe('second')
  })

  it('a second submit while one is under way sends nothing', async () => {
    const texts: string[] = []
    const { wrapper } = panel({ send: (text) => (texts.push(text), new Promise<boolean>(() => undefined)) })
    await type(wrapper, 'one')
    await type(wrapper, 'two')
    expect(texts).toEqual(['one'])
    expect(field(wrapper)).toBe('two')
  })
})

describe('lines', () => {
  const lines: ChatLine[] = [
    { key: '1', at: Date.UTC(2026, 0, 1, 12, 5), name: 'Tanya', text: 'hello', userId: 'u-tanya', color: 'name-red' },
    { key: '2', at: Date.UTC(2026, 0, 1, 12, 6), name: 'Me', text: 'hi' },
    { key: '3', at: Date.UTC(2026, 0, 1, 12, 7), text: 'Tanya is ready', system: true },
  ]

  it("shows names, opens another player's card from the name, and filters system lines by tab", async () => {
    const { wrapper } = panel({ lines, tabs: true })
    const rows = wrapper.findAll('.chat-line')
    const shown = (index: number) => rows[index]!.text().replace(/\s+/g, ' ')
    expect(rows).toHaveLength(3)
    expect(shown(0)).toMatch(/^\[\d\d:\d\d\] Tanya: hello$/)
    expect(rows[1]!.find('button').exists()).toBe(false)
    expect(shown(2)).toMatch(/^\[\d\d:\d\d\] Tanya is ready$/)
    await rows[0]!.find('button.chat-name').trigger('click')
    const card = usePlayerCardStore()
    expect([card.userId, card.name]).toEqual(['u-tanya', 'Tanya'])

    await wrapper.findAll('.chat-tabs button')[1]!.trigger('click')
    expect(wrapper.findAll('.chat-line').map((row) => row.text())).toEqual([expect.stringContaining('Tanya is ready')])
  })

  it('shows the hint when no line is visible', async () => {
    const { wrapper } = panel({ lines: [lines[0]!], tabs: true, emptyHint: 'Say hello!' })
    expect(wrapper.find('.chat-empty').exists()).toBe(false)
    await wrapper.findAll('.chat-tabs button')[1]!.trigger('click')
    expect(wrapper.find('.chat-empty').text()).toBe('Say hello!')
  })

  it('opens a log that is already long at its newest line', () => {
    const proto = HTMLElement.prototype
    const saved = Object.getOwnPropertyDescriptor(proto, 'scrollHeight')
    const savedTop = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop')
    let top = 0
    Object.defineProperty(proto, 'scrollHeight', { get: () => 760, configurable: true })
    Object.defineProperty(proto, 'scrollTop', { get: () => top, set: (v: number) => (top = v), configurable: true })
    try {
      panel({ lines })
      expect(top).toBe(760)
    } finally {
      if (saved) Object.defineProperty(proto, 'scrollHeight', saved)
      else delete (proto as { scrollHeight?: number }).scrollHeight
      delete (proto as { scrollTop?: number }).scrollTop
      if (savedTop) Object.defineProperty(Element.prototype, 'scrollTop', savedTop)
    }
  })

  it.each([
    ['at the end follows', 560, 750, false],
    ['40 pixels above the end follows', 520, 750, false],
    ['further above stays', 400, 400, false],
    ['at the end of a full log (the oldest line goes) follows', 560, 750, true],
  ])('a reader %s a new line', async (_name, scrollTop, expected, full) => {
    const { wrapper } = panel({ lines })
    const log = wrapper.find('.chat-log').element as HTMLElement
    // 190 pixels a line and a margin: 760 for the three lines, 950 once the fourth is drawn (a
    // full log keeps three lines, and the new one's longer text takes the room of two).
    const height = () => 190 * (log.querySelectorAll('.chat-line').length + 1 + (full && log.textContent!.includes('new') ? 1 : 0))
    Object.defineProperty(log, 'scrollHeight', { get: height, configurable: true })
    Object.defineProperty(log, 'clientHeight', { value: 200, configurable: true })
    let top = scrollTop
    Object.defineProperty(log, 'scrollTop', { get: () => top, set: (v: number) => (top = Math.min(v, height() - 200)), configurable: true })
    const next = [...lines, { key: '4', at: Date.now(), text: 'new', name: 'Tanya' }]
    await wrapper.setProps({ lines: full ? next.slice(1) : next })
    await flushPromises()
    expect(top).toBe(expected)
  })
})
