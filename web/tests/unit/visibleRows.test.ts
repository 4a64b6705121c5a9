import { describe, expect, it } from 'vitest'
import { visibleRange } from '../../shell/visibleRows'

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
