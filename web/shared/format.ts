// Formatters shared by the pages. A missing value shows "—". The locale's formatters are made
// once per locale and kept: making one costs far more than using it, and lists draw many rows.

export const missing = '—'

type Maybe<T> = T | null | undefined

/** A getter of one kind of formatter, made on first use for each locale and kept after. */
function perLocale<F>(make: (locale: string) => F): (locale: string) => F {
  const made = new Map<string, F>()
  return (locale) => {
    let formatter = made.get(locale)
    if (!formatter) made.set(locale, (formatter = make(locale)))
    return formatter
  }
}

const dateTimeFormat = perLocale((locale) => new Intl.DateTimeFormat(locale, { dateStyle: 'short', timeStyle: 'short' }))
const numberFormat = perLocale((locale) => new Intl.NumberFormat(locale))
// A list of names or kinds as a sentence joins it: "A, B, and C"; "A、B和C". (Lists of the "unit"
// type join without any separator in Chinese.)
const listFormat = perLocale((locale) => new Intl.ListFormat(locale, { type: 'conjunction', style: 'long' }))

function pad2(value: number): string {
  return String(value).padStart(2, '0')
}

/** m:ss below an hour, h:mm:ss from an hour on; negative counts as 0. */
export function formatDuration(seconds: Maybe<number>): string {
  if (seconds === null || seconds === undefined || Number.isNaN(seconds)) return missing
  const total = Math.max(0, Math.floor(seconds))
  const hours = Math.floor(total / 3600)
  const minutes = Math.floor((total % 3600) / 60)
  const secs = total % 60
  if (hours === 0) return `${minutes}:${pad2(secs)}`
  return `${hours}:${pad2(minutes)}:${pad2(secs)}`
}

function toDate(time: Maybe<number | string | Date>): Date | null {
  if (time === null || time === undefined || time === '') return null
  const date = time instanceof Date ? time : new Date(time)
  return Number.isNaN(date.getTime()) ? null : date
}

/** Local hour and minute, two digits each. */
export function formatClock(time: Maybe<number | string | Date>): string {
  const date = toDate(time)
  if (!date) return missing
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`
}

/** The locale's short date and short time. */
export function formatDateTime(time: Maybe<number | string | Date>, locale: string): string {
  const date = toDate(time)
  if (!date) return missing
  return dateTimeFormat(locale).format(date)
}

/** The duration between two ISO times, in whole seconds (rounded). */
export function formatSpan(start: Maybe<string>, end: Maybe<string>): string {
  const from = toDate(start)
  const to = toDate(end)
  if (!from || !to) return missing
  return formatDuration(Math.round((to.getTime() - from.getTime()) / 1000))
}

/** The rounded percentage with "%"; "—" when the whole is 0. */
export function formatPercent(part: Maybe<number>, whole: Maybe<number>): string {
  if (part === null || part === undefined || !whole) return missing
  return `${Math.round((part / whole) * 100)}%`
}

/** The locale's digit grouping. */
export function formatNumber(value: Maybe<number>, locale: string): string {
  if (value === null || value === undefined || Number.isNaN(value)) return missing
  return numberFormat(locale).format(value)
}

/** The items joined as the locale joins a list in a sentence. */
export function formatList(items: readonly string[], locale: string): string {
  return listFormat(locale).format(items)
}
