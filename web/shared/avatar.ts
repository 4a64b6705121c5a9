export type NameColor = 'red' | 'blue' | 'purple' | 'amber'

const nameColors: readonly NameColor[] = ['red', 'blue', 'purple', 'amber']

/** A stable colour group for a name or id (also used for chat names). */
export function nameColor(text: string): NameColor {
  let hash = 0
  for (const char of text) {
    // A character outside the basic plane counts once, by its first UTF-16 unit.
    hash = (Math.imul(hash, 31) + char.charCodeAt(0)) >>> 0
  }
  return nameColors[hash % 4]!
}

/** The first two Latin letters or digits of a name, upper-cased; "?" when there are none. */
export function avatarInitials(name: string): string {
  const letters = name.replace(/[^A-Za-z0-9]/g, '').slice(0, 2).toUpperCase()
  return letters === '' ? '?' : letters
}
