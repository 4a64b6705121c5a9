// Byte helpers shared by maps and replays: digests, the base64url text that carries bytes in
// remote procedures, and gzip. They behave the same in the launcher's window and under Node.
import { codeError } from '../../net/errors'

/** Bytes are turned into text this many at a time, so no argument list gets too long. */
export const textPieceSize = 32768

/** The SHA-256 digest of the bytes as lower-case hexadecimal, two digits per byte. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>))
  let hex = ''
  for (const byte of digest) hex += byte.toString(16).padStart(2, '0')
  return hex
}

const codeUnits = new TextDecoder('utf-16le', { ignoreBOM: true })

/** Text of UTF-16 code units, one character per unit, built `textPieceSize` units at a time;
 * no unit may be a surrogate. */
export function textOfCodes(codes: Uint16Array): string {
  const pieces: string[] = []
  for (let at = 0; at < codes.length; at += textPieceSize) pieces.push(codeUnits.decode(codes.subarray(at, at + textPieceSize)))
  return pieces.join('')
}

/** One character per byte (code points 0-255), every byte kept as it is. The window's
 * 'latin1' decoder would turn 0x80-0x9F into other characters, so the text is built here.
 * (For base64 the pieces are joined before encoding: a piece of 32,768 bytes is no multiple
 * of 3, so encoding each on its own would put padding in the middle of the text.) */
export function binaryText(bytes: Uint8Array): string {
  return textOfCodes(new Uint16Array(bytes))
}

/** The bytes of one-character-per-byte text: each character's code, which must be below 256. */
export function binaryBytes(text: string): Uint8Array {
  const bytes = new Uint8Array(text.length)
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i)
  return bytes
}

/** Base64 of the bytes with "-" and "_" for "+" and "/", without trailing "=". */
export function base64urlEncode(bytes: Uint8Array): string {
  return btoa(binaryText(bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
}

/** The bytes of base64url text; missing trailing "=" are accepted. */
export function base64urlDecode(text: string): Uint8Array {
  const standard = text.replace(/-/g, '+').replace(/_/g, '/')
  return binaryBytes(atob(standard.padEnd(standard.length + ((4 - (standard.length % 4)) % 4), '=')))
}

/** Joins byte arrays in order. */
export function joinBytes(pieces: readonly Uint8Array[]): Uint8Array {
  const all = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.byteLength, 0))
  let at = 0
  for (const piece of pieces) {
    all.set(piece, at)
    at += piece.byteLength
  }
  return all
}

/** The most a replay may inflate to: the launcher's own replay limit. Past it the bytes are no
 * replay the launcher would keep, so the inflation stops there. */
export const maxReplaySize = 256 * 1024 * 1024

const isGzip = (bytes: Uint8Array): boolean => bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b

/**
 * Bytes that begin with the gzip magic, decompressed; other bytes as they are. Input that does
 * not decompress (truncated, or with a second member or bytes past its end, which the window's
 * decoder refuses while Node's accepts), or that inflates past `limit` bytes, fails with
 * `invalid_replay`; the inflation stops as soon as it passes the limit.
 */
export async function gunzipIfGzip(bytes: Uint8Array, limit = maxReplaySize): Promise<Uint8Array> {
  if (!isGzip(bytes)) return bytes
  const stream = new Blob([bytes as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new DecompressionStream('gzip'))
  const reader = stream.getReader()
  const pieces: Uint8Array[] = []
  let total = 0
  try {
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      total += value.byteLength
      if (total > limit) break
      pieces.push(value)
    }
  } catch {
    throw codeError('invalid_replay')
  }
  if (total > limit) {
    await reader.cancel().catch(() => undefined)
    throw codeError('invalid_replay')
  }
  return joinBytes(pieces)
}
