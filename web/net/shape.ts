// Plain guards for reading what the service answers. Each takes any value (whatever JSON or a
// library handed over) and gives a value of the wanted type or a fallback, never throwing, so
// the readers built from them can take an answer once, where it enters, and hand the stores
// only well-formed records of bounded size.

/** The longest text a reader keeps of a name or id: the server's own limit for user names is
 * 128 bytes, and no id or display name it hands out is longer. */
export const maxNameLength = 128
/** The longest text of any other short field (a status, a mode, a time, a theater). */
export const maxFieldLength = 256

export type Fields = Record<string, unknown>

/** The value as an object with fields, or null for anything else (arrays included). */
export function fieldsOf(value: unknown): Fields | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Fields) : null
}

/** A text of at most `max` characters; other values, and longer texts, give null. */
export function textOr(value: unknown, max = maxFieldLength): string | null {
  return typeof value === 'string' && value.length <= max ? value : null
}

/** A text, cut to `max` characters; other values give the fallback. */
export function cutText(value: unknown, max = maxFieldLength, fallback = ''): string {
  return typeof value === 'string' ? value.slice(0, max) : fallback
}

/** A finite number, else null. */
export function numberOr(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

/** A whole number from `min` to `max`, else null. */
export function wholeOr(value: unknown, min = 0, max = Number.MAX_SAFE_INTEGER): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max ? value : null
}

/** True only for the boolean true. */
export function flag(value: unknown): boolean {
  return value === true
}

/** The items of a list that read, at most `max` of them; anything but a list gives none. The
 * reader sees at most `max * 4` items, so a list padded with junk costs no more than that. */
export function listOf<T>(value: unknown, max: number, read: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return []
  const items: T[] = []
  const seen = Math.min(value.length, max * 4)
  for (let at = 0; at < seen && items.length < max; at++) {
    const item = read(value[at])
    if (item !== null) items.push(item)
  }
  return items
}

/** Sets `key` on the target only when the reader gives a value, so optional fields stay absent. */
export function setWhen<T extends object, K extends keyof T>(target: T, key: K, value: T[K] | null | undefined): void {
  if (value !== null && value !== undefined) target[key] = value
}
