// Reading and editing keys of the engine's INI settings text, line by line. Lines that are not
// the edited key stay exactly as they were, so the engine's own comments, spacing and unknown
// keys survive every save.

/** Blanks are ASCII white space only: other characters of a one-byte-per-character text
 * (0xA0 among them) are part of names and values. */
function trimBlanks(text: string): string {
  return text.replace(/^[ \t\r\n\v\f]+|[ \t\r\n\v\f]+$/g, '')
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
  let inside = false
  let value: string | null = null
  for (const line of lines) {
    const name = sectionName(line)
    if (name !== null) {
      inside = sameName(name, section)
      continue
    }
    if (!inside) continue
    const found = keyName(line)
    if (found === null || !sameName(found, key)) continue
    const after = line.slice(line.indexOf('=') + 1)
    const comment = after.indexOf(';')
    value = trimBlanks(comment < 0 ? after : after.slice(0, comment))
  }
  return value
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
