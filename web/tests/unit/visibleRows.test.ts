import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { useRowPitch, visibleRange } from '../../shared/visibleRows'

describe('visibleRange', () => {
  it.each([
    ['a box not laid out shows every row', [500, 0, 0, 50, 8], { start: 0, end: 500 }],
    ['at the top: the rows in view and the margin after them', [500, 0, 400, 50, 8], { start: 0, end: 16 }],
    ['scrolled: the margin before starts at an odd row', [500, 1000, 400, 50, 8], { start: 11, end: 36 }],
    ['an odd first row stays', [500, 1050, 400, 50, 8], { start: 13, end: 37 }],
    ['at the end: no row past the last', [500, 24800, 400, 50, 8], { start: 487, end: 500 }],
    ['a list shorter than the box', [5, 0, 400, 50, 8], { start: 0, end: 5 }],
    ['scrolled past a list that shrank', [3, 2000, 400, 50, 8], { start: 3, end: 3 }],
  ] as const)('%s', (_case, [count, top, height, rowHeight, margin], range) => {
    expect(visibleRange(count, top, height, rowHeight, margin)).toEqual(range)
  })

  it('keeps each drawn row at the parity it has in the whole list, behind one spacer row', () => {
    for (let top = 0; top < 5000; top += 37) {
      const { start } = visibleRange(500, top, 400, 50, 8)
      const childOfFirst = start > 0 ? 2 : 1
      expect(childOfFirst % 2, `top ${top}`).toBe((start + 1) % 2)
    }
  })
})

describe('useRowPitch', () => {
  afterEach(() => {
    vi.restoreAllMocks()
    vi.unstubAllGlobals()
  })

  it("follows the first drawn row's size as observed, never reading the layout on a redraw", async () => {
    const observed: Element[] = []
    let report: ResizeObserverCallback = () => undefined
    vi.stubGlobal('ResizeObserver', class {
      constructor(callback: ResizeObserverCallback) { report = callback }
      observe(element: Element) { observed.push(element) }
      unobserve(element: Element) { observed.splice(observed.indexOf(element), 1) }
      disconnect() { observed.length = 0 }
    })
    const names = ref(['a', 'b'])
    let pitch = ref(0)
    const wrapper = mount(defineComponent({
      setup() {
        const list = ref<HTMLElement | null>(null)
        pitch = useRowPitch(list, '.row', 44, 4)
        return () => h('ul', { ref: list }, names.value.map((name) => h('li', { class: 'row', key: name }, name)))
      },
    }))
    const read = vi.spyOn(Element.prototype, 'getBoundingClientRect')
    const rows = () => wrapper.findAll('.row').map((row) => row.element)
    expect([pitch.value, observed]).toEqual([44, [rows()[0]]])
    const sized = (blockSize: number) => [{ target: observed[0]!, borderBoxSize: [{ blockSize, inlineSize: 100 }] }] as unknown as ResizeObserverEntry[]
    report(sized(36), {} as ResizeObserver)
    expect(pitch.value).toBe(40)
    // Another first row is observed instead; the same one stays observed once.
    names.value = ['c', 'a', 'b']
    await nextTick()
    expect(observed).toEqual([rows()[0]])
    names.value = ['c', 'b']
    await nextTick()
    expect(observed).toEqual([rows()[0]])
    expect(read).not.toHaveBeenCalled()
    report(sized(0), {} as ResizeObserver)
    expect(pitch.value).toBe(40)
    wrapper.unmount()
    expect(observed).toEqual([])
  })
})
