// Map files are windows-1252 text. The window's own decoders turn 0x80-0x9F into the
// windows-1252 characters while Node's keep them as C1 controls, so the text is built here
// from an explicit table and reads the same everywhere.
import { textOfCodes } from './bytes'

/** The characters of bytes 0x80-0x9F; the five bytes windows-1252 leaves undefined stay as they are. */
const highControls = [
  0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
  0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
]

/** The bytes read as windows-1252 text. */
export function decodeWindows1252(bytes: Uint8Array): string {
  const codes = new Uint16Array(bytes)
  for (let i = 0; i < codes.length; i++) {
    const code = codes[i]!
    if (code >= 0x80 && code < 0xa0) codes[i] = highControls[code - 0x80]!
  }
  return textOfCodes(codes)
}
