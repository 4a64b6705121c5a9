// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { base64urlDecode, base64urlEncode, gunzipIfGzip, maxReplaySize, sha256Hex } from '../../../game/maps/bytes'

const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'

/** Base64url bit by bit, without padding: the reference the encoder is held against. */
function reference(bytes: Uint8Array): string {
  const out: string[] = []
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i]! << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0)
    const chars = Math.min(4, Math.ceil(((bytes.length - i) * 8) / 6))
    for (let c = 0; c < chars; c++) out.push(alphabet[(n >> (18 - 6 * c)) & 63]!)
  }
  return out.join('')
}

/** Index of the first byte where the two differ, or -1 when they are equal. */
function firstDifference(a: Uint8Array, b: Uint8Array): number {
  const length = Math.max(a.length, b.length)
  for (let i = 0; i < length; i++) if (a[i] !== b[i]) return i
  return -1
}

/** Every byte value, in a pattern that does not repeat on piece boundaries. */
function patterned(length: number): Uint8Array {
  const bytes = new Uint8Array(length)
  for (let i = 0; i < length; i++) bytes[i] = (i * 7 + (i >> 8)) & 0xff
  return bytes
}

const isBrowser = typeof (globalThis as { process?: unknown }).process === 'undefined'

async function gzip(bytes: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([bytes as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new CompressionStream('gzip'))
  return new Uint8Array(await new Response(stream).arrayBuffer())
}

describe('base64url', () => {
  it.each([0, 1, 2, 3, 32767, 32768, 32769, 100000])(
    '%i bytes match the reference and come back unchanged',
    (length) => {
      const bytes = patterned(length)
      const text = base64urlEncode(bytes)
      // Plain comparisons: a diff of long texts and arrays is slow on a loaded machine.
      expect(text === reference(bytes)).toBe(true)
      expect(/[+/=]/.test(text)).toBe(false)
      expect(firstDifference(base64urlDecode(text), bytes)).toBe(-1)
    },
    20000,
  )

  it('decodes with or without the trailing "="', () => {
    expect(base64urlDecode('-_8')).toEqual(Uint8Array.from([0xfb, 0xff]))
    expect(base64urlDecode('-_8=')).toEqual(Uint8Array.from([0xfb, 0xff]))
    expect(base64urlDecode('')).toEqual(new Uint8Array())
  })
})

describe('sha256Hex', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
  ])('of "%s"', async (text, digest) => {
    expect(await sha256Hex(new TextEncoder().encode(text))).toBe(digest)
  })
})

describe('gunzipIfGzip', () => {
  const replay = new TextEncoder().encode('{"frames":[1,2,3]}'.repeat(500))

  it('decompresses gzip bytes and keeps other bytes as they are', async () => {
    expect(await gunzipIfGzip(await gzip(replay))).toEqual(replay)
    expect(await gunzipIfGzip(replay)).toBe(replay)
    expect(await gunzipIfGzip(Uint8Array.from([0x1f]))).toEqual(Uint8Array.from([0x1f]))
  })

  it('stops inflating past the limit with invalid_replay; up to the limit is a replay', async () => {
    const packed = await gzip(replay)
    expect(await gunzipIfGzip(packed, replay.length)).toEqual(replay)
    await expect(gunzipIfGzip(packed, replay.length - 1)).rejects.toThrow('invalid_replay')
    // A small upload that inflates far past the limit fails without being inflated whole.
    const bomb = await gzip(new Uint8Array(32 * 1024 * 1024))
    await expect(gunzipIfGzip(bomb, 1024 * 1024)).rejects.toThrow('invalid_replay')
    expect(maxReplaySize).toBe(256 * 1024 * 1024)
  })

  it('fails with invalid_replay on truncated gzip', async () => {
    const packed = await gzip(replay)
    await expect(gunzipIfGzip(packed.subarray(0, packed.length - 12))).rejects.toThrow('invalid_replay')
  })

  it('a second member or trailing bytes never surface as a network failure', async () => {
    const packed = await gzip(replay)
    for (const input of [Uint8Array.from([...packed, ...packed]), Uint8Array.from([...packed, 0, 1, 2])]) {
      const outcome = await gunzipIfGzip(input).catch((error: unknown) => error)
      // The window's decoder refuses such input; Node's reads on.
      if (isBrowser || outcome instanceof Error) expect(outcome).toEqual(new Error('invalid_replay'))
      else expect((outcome as Uint8Array).subarray(0, replay.length)).toEqual(replay)
    }
  })
})
