// Reading and editing keys of the engine's INI settings text, line by line. Lines that are not
// the edited key stay exactly as they were, so the engine's own comments, spacing and unknown
// keys survive every save.

/** Blanks are ASCII white space only: other characters of a one-byte-per-character text
 * (0xA0 among them) are part of names and values. */
const isBlankCode = (code: number): boolean => code === 0x20 || (code >= 0x09 && code <= 0x0d)

/** Walks in from both ends once, so a long run of blanks costs its length and no more. */
function trimBlanks(text: string): string {
  let start = 0
  let end = text.length
  while (start < end && isBlankCode(text.charCodeAt(start))) start++
  while (end > start && isBlankCode(text.charCodeAt(end - 1))) end--
  return start === 0 && end === text.length ? text : text.slice(start, end)
}

const isBlank = (line: string): boolean => trimBlanks(line) === ''

const sameName = (a: string, b: string): boolean => a.toLowerCase() === b.toLowerCase()

/** The name of a section header line ("[name]", blanks allowed around), else null. */
function sectionName(line: string): string | null {
  const trimmed = trimBlanks(line)
  if (!trimmed.startsWith('[')) return null
  const close = trimmed.indexOf(']', 1)
  return close < 0 ? null : trimBlanks(trimmed.slice(1, close))
}

/** The key of a key line (not a comment, holds "="), else null. */
function keyName(line: string): string | null {
  if (trimBlanks(line).startsWith(';')) return null
  const equals = line.indexOf('=')
  return equals < 0 ? null : trimBlanks(line.slice(0, equals))
}

/** The text of a key: after the first "=", cut at the first ";", trimmed. The last key line of
 * that name wins, across repeated sections of the same name too; none gives null. */
export function iniValue(lines: readonly string[], section: string, key: string): string | null {
  return iniValues(lines, [{ section, key }])[0]!
}

/** `iniValue` of each wanted key, read in one pass over the lines however many keys are asked. */
export function iniValues(lines: readonly string[], wanted: readonly { section: string; key: string }[]): (string | null)[] {
  const slot = (section: string, key: string): string => `${section.toLowerCase()}\n${key.toLowerCase()}`
  const values = new Map<string, string>()
  const wantedSlots = new Set(wanted.map((entry) => slot(entry.section, entry.key)))
  const wantedSections = new Set(wanted.map((entry) => entry.section.toLowerCase()))
  let section: string | null = null
  for (const line of lines) {
    const name = sectionName(line)
    if (name !== null) {
      section = wantedSections.has(name.toLowerCase()) ? name.toLowerCase() : null
      continue
    }
    if (section === null) continue
    const found = keyName(line)
    if (found === null) continue
    const at = slot(section, found)
    if (!wantedSlots.has(at)) continue
    const after = line.slice(line.indexOf('=') + 1)
    const comment = after.indexOf(';')
    values.set(at, trimBlanks(comment < 0 ? after : after.slice(0, comment)))
  }
  return wanted.map((entry) => values.get(slot(entry.section, entry.key)) ?? null)
}

/**
 * The lines with the key set to the value. The first key line of the key keeps its text up to
 * "=" and gets the new value (a comment after the old value goes); later ones are dropped. A
 * missing key goes after the last non-blank line of the last section of that name; a missing
 * section is appended, after one blank line, and followed by one.
 */
export function setIniValue(lines: readonly string[], section: string, key: string, value: string): string[] {
  const edited: string[] = []
  let inside = false
  let sectionSeen = false
  let replaced = false
  let insertAfter = -1
  for (const line of lines) {
    const name = sectionName(line)
    if (name !== null) {
      inside = sameName(name, section)
      if (inside) {
        sectionSeen = true
        insertAfter = edited.length
      }
      edited.push(line)
      continue
    }
    if (inside) {
      const found = keyName(line)
      if (found !== null && sameName(found, key)) {
        if (!replaced) {
          edited.push(`${line.slice(0, line.indexOf('='))}=${value}`)
          replaced = true
        }
        continue
      }
      if (!isBlank(line)) insertAfter = edited.length
    }
    edited.push(line)
  }
  if (replaced) return edited
  const keyLine = `${key}=${value}`
  if (sectionSeen) {
    edited.splice(insertAfter + 1, 0, keyLine)
    return edited
  }
  while (edited.length > 0 && isBlank(edited[edited.length - 1]!)) edited.pop()
  if (edited.length > 0) edited.push('')
  edited.push(`[${section}]`, keyLine, '')
  return edited
}

/** The lines of a text, split at CR LF or LF. */
export function iniLines(text: string): string[] {
  return text.split(/\r?\n/)
}
