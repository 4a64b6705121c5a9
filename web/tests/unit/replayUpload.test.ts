import { describe, expect, it, vi } from 'vitest'
import { base64urlEncode } from '../../game/maps/bytes'
import { createReplayUploader, replayUploadLimit } from '../../game/run/replayUpload'

function uploader(readings: (Uint8Array | null)[], upload = vi.fn(async () => undefined)) {
  const read = vi.fn(async () => (readings.length > 1 ? readings.shift()! : readings[0]!))
  return { read, upload, ...createReplayUploader({ readReplay: read, upload, held: (id) => id === 'relay' }) }
}

describe('uploadReplay', () => {
  it('waits for a replay written late (after 20 s) and uploads it', async () => {
    vi.useFakeTimers()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { read, upload, uploadReplay } = uploader([...Array(9).fill(null), new Uint8Array([1, 2, 3])])
    const done = uploadReplay('g1')
    await vi.advanceTimersByTimeAsync(9 * 2500)
    await done
    expect(read).toHaveBeenCalledTimes(10)
    expect(upload.mock.calls).toEqual([['g1', 'AQID']])
    vi.useRealTimers()
  })

  it('gives up after 12 more tries', async () => {
    vi.useFakeTimers()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { read, upload, uploadReplay } = uploader([null])
    const done = uploadReplay('g1')
    await vi.advanceTimersByTimeAsync(13 * 2500)
    await done
    expect([read.mock.calls.length, upload.mock.calls.length, warn.mock.calls[0]?.[0]]).toEqual([13, 0, 'replay not uploaded'])
    vi.useRealTimers()
  })

  it.each([
    [replayUploadLimit, 1],
    [replayUploadLimit + 1, 0],
  ])('a replay of %i bytes is uploaded %i times', async (size, times) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { upload, uploadReplay } = uploader([new Uint8Array(size)])
    await uploadReplay('g1')
    expect(upload).toHaveBeenCalledTimes(times)
  }, 30000)

  it('runs once for two calls at once, and never for a held game', async () => {
    const { read, upload, uploadReplay } = uploader([new Uint8Array([7])])
    await Promise.all([uploadReplay('g1'), uploadReplay('g1'), uploadReplay('relay')])
    await uploadReplay('g1')
    expect([read.mock.calls.length, upload.mock.calls.length]).toEqual([1, 1])
  })

  it('leaves the game free after a failed upload, so a later call uploads it', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const upload = vi.fn<() => Promise<undefined>>().mockRejectedValueOnce(new Error('down')).mockResolvedValue(undefined)
    const { uploadReplay } = uploader([new Uint8Array([7])], upload)
    await uploadReplay('g1')
    await uploadReplay('g1')
    await uploadReplay('g1')
    expect(upload).toHaveBeenCalledTimes(2)
  })
})

describe('base64urlEncode', () => {
  const reference = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64url')
  it.each([0, 1, 2, 3, 32767, 32768, 32769, 100000])('matches the reference for %i bytes', (length) => {
    const bytes = new Uint8Array(length).map((_, i) => (i * 7919 + (i >> 8)) & 0xff)
    expect(base64urlEncode(bytes)).toBe(reference(bytes))
  })
})
