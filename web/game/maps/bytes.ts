// Byte payloads of remote procedures travel as base64url text without trailing "=".

/** Bytes are turned into text this many at a time, so no argument list overflows. */
const pieceSize = 32768

export function base64urlEncode(bytes: Uint8Array): string {
  let text = ''
  for (let at = 0; at < bytes.length; at += pieceSize) {
    text += String.fromCharCode(...bytes.subarray(at, at + pieceSize))
  }
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
}
