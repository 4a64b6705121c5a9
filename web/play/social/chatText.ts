/** The longest chat text, in bytes of its UTF-8 encoding. */
export const chatMaxBytes = 2048

const encoder = new TextEncoder()

export function utf8Length(text: string): number {
  return encoder.encode(text).length
}

/** A chat text as sent: trimmed; null when it is empty or too long to send. */
export function sendableChat(text: string): string | null {
  const trimmed = text.trim()
  if (trimmed === '' || utf8Length(trimmed) > chatMaxBytes) return null
  return trimmed
}
