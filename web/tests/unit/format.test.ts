import { afterEach, describe, expect, it, vi } from 'vitest'
import { avatarInitials, nameColor } from '../../shared/avatar'
import {
  formatClock,
  formatDateTime,
  formatDuration,
  formatList,
  formatNumber,
  formatPercent,
  formatSpan,
} from '../../shared/format'

describe('nameColor', () => {
  it.each([
    ['', 'red'],
    ['a', 'blue'], // 97 % 4 = 1
    ['b', 'purple'], // 98 % 4 = 2
    ['c', 'amber'], // 99 % 4 = 3
    ['ab', 'blue'], // 97 * 31 + 98 = 3105
  ])('colours %j', (text, expected) => {
    expect(nameColor(text)).toBe(expected)
  })

  it('matches the 32-bit rolling hash for long and astral names', () => {
    for (const text of ['alice', 'Bob_42', 'x'.repeat(200), '玩家一号', '🚀rocket', 'a🚀b']) {
      expect(nameColor(text)).toBe(reference(text))
    }
  })

  it('counts a character outside the basic plane once, by its first unit', () => {
    // '🚀' is two UTF-16 units; only the first (0xd83d) counts.
    expect(nameColor('🚀')).toBe(['red', 'blue', 'purple', 'amber'][0xd83d % 4])
  })
})

// Straightforward BigInt form of the colour rule, for comparison.
function reference(text: string): string {
  let h = 0n
  for (const char of text) h = (h * 31n + BigInt(char.charCodeAt(0))) % 2n ** 32n
  return ['red', 'blue', 'purple', 'amber'][Number(h % 4n)]!
}

describe('avatarInitials', () => {
  it.each([
    ['alice', 'AL'],
    ['x', 'X'],
    ['_bo-b_', 'BO'],
    ['9lives', '9L'],
    ['玩家', '?'],
    ['', '?'],
    ['玩家z1', 'Z1'],
  ])('%j -> %j', (name, expected) => {
    expect(avatarInitials(name)).toBe(expected)
  })
})

describe('formatDuration', () => {
  it.each([
    [0, '0:00'],
    [59, '0:59'],
    [61, '1:01'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3661, '1:01:01'],
    [36000, '10:00:00'],
    [-5, '0:00'],
    [12.9, '0:12'],
    [null, '—'],
    [undefined, '—'],
  ])('%j -> %j', (seconds, expected) => {
    expect(formatDuration(seconds)).toBe(expected)
  })
})

describe('the other formatters', () => {
  it('formatClock shows local hours and minutes with two digits', () => {
    expect(formatClock(new Date(2026, 0, 2, 3, 4, 5))).toBe('03:04')
    expect(formatClock(null)).toBe('—')
    expect(formatClock('not a time')).toBe('—')
  })

  it('formatSpan rounds the whole seconds between two ISO times', () => {
    expect(formatSpan('2026-01-01T10:00:00Z', '2026-01-01T10:25:30.600Z')).toBe('25:31')
    expect(formatSpan('2026-01-01T10:00:00Z', '2026-01-01T11:00:00Z')).toBe('1:00:00')
    expect(formatSpan(null, '2026-01-01T10:00:00Z')).toBe('—')
    expect(formatSpan('2026-01-01T10:00:00Z', undefined)).toBe('—')
  })

  it.each([
    [1, 3, '33%'],
    [2, 3, '67%'],
    [5, 5, '100%'],
    [0, 4, '0%'],
    [3, 0, '—'],
  ])('formatPercent(%j, %j) -> %j', (part, whole, expected) => {
    expect(formatPercent(part, whole)).toBe(expected)
  })

  it('formatNumber and formatDateTime follow the locale', () => {
    expect(formatNumber(1234567, 'en')).toBe('1,234,567')
    expect(formatNumber(null, 'en')).toBe('—')
    const when = new Date(2026, 4, 6, 7, 8)
    expect(formatDateTime(when, 'en')).toBe(
      new Intl.DateTimeFormat('en', { dateStyle: 'short', timeStyle: 'short' }).format(when),
    )
    expect(formatDateTime(undefined, 'zh-CN')).toBe('—')
  })
})

describe('formatList', () => {
  it.each([
    ['en', ['Tanya', 'Boris', 'Yuri'], 'Tanya, Boris, and Yuri'],
    ['en', ['Standard', 'Naval War'], 'Standard and Naval War'],
    ['zh-CN', ['标准', '海战', '合作'], '标准、海战和合作'],
    ['zh-CN', ['Tanya', 'Boris'], 'Tanya和Boris'],
    ['en', ['Tanya'], 'Tanya'],
    ['zh-CN', [], ''],
  ])('%s joins %j as %j', (locale, items, expected) => {
    expect(formatList(items, locale)).toBe(expected)
  })
})

describe('the locale formatters are made once per locale', () => {
  afterEach(() => vi.restoreAllMocks())

  it.each([
    ['DateTimeFormat', () => formatDateTime(new Date(2026, 4, 6, 7, 8), 'en')],
    ['NumberFormat', () => formatNumber(1234567, 'en')],
    ['ListFormat', () => formatList(['a', 'b'], 'en')],
  ] as const)('Intl.%s for a list of rows', (kind, format) => {
    const made = vi.spyOn(Intl, kind)
    const first = format()
    for (let row = 0; row < 50; row++) expect(format()).toBe(first)
    expect(made.mock.calls.length).toBeLessThanOrEqual(1)
  })

  it('keeps one formatter for each locale apart', () => {
    expect(formatNumber(1234567, 'en')).toBe('1,234,567')
    expect(formatNumber(1234567, 'de')).toBe('1.234.567')
    expect(formatList(['a', 'b'], 'en')).toBe('a and b')
    expect(formatList(['a', 'b'], 'zh-CN')).toBe('a和b')
  })
})
