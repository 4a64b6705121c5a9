// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { base64urlDecode, base64urlEncode, sha256Hex } from '../../../game/maps/bytes'
import { createMapTransfers, type MapStorePlatform } from '../../../game/maps/transfers'
import { mapChunkSize } from '../../../game/maps/records'
import { bytesOf, mapOfSize, mapText } from './mapFixtures'

// The map procedures and the ticket stream of a service that holds one map.
const service = vi.hoisted(() => ({
  calls: [] as string[],
  bytes: new Uint8Array() as Uint8Array,
  record: {} as Record<string, unknown>,
  ticket: 'ok' as 'ok' | 'fails',
  stream: null as Uint8Array | null,
  chunkFaults: [] as unknown[],
  downloadFaults: [] as unknown[],
  downloadLimits: [] as number[],
  downloadAnswers: [] as unknown[],
  // Upload side: what the service holds of the upload.
  received: 0,
  readyAt: Number.POSITIVE_INFINITY,
  answer: (received: number) => ({ received, status: 'pending' }) as { received: number; status: string },
}))

vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => ({ current: async () => ({ token: 't' }) }) }))

vi.mock('../../../net/rest', () => ({
  downloadWithProgress: async (url: string, onBytes: (n: number) => void, _stall: unknown, maxBytes: number) => {
    service.calls.push(`stream ${url}`)
    service.downloadLimits.push(maxBytes)
    const bytes = service.stream ?? service.bytes
    for (let at = 0; at < bytes.length; at += 400000) onBytes(Math.min(bytes.length, at + 400000))
    return bytes
  },
}))

vi.mock('../../../net/rpc', () => ({
  rpcApi: {
    mapGet: async (_s: unknown, sha256: string) => {
      service.calls.push('get')
      return { sha256, ...service.record }
    },
    mapTicket: async () => {
      service.calls.push('ticket')
      if (service.ticket === 'fails') throw new Response('{"message":"not_found"}', { status: 404 })
      return { url: '/qelm/maps/download?ticket=abc' }
    },
    mapDownload: async (_s: unknown, _sha: string, offset: number, length: number) => {
      service.calls.push(`download ${offset}`)
      if (service.downloadFaults.length > 0) throw service.downloadFaults.shift()
      if (service.downloadAnswers.length > 0) return service.downloadAnswers.shift()
      const data = service.bytes.subarray(offset, offset + length)
      return { data: base64urlEncode(data), complete: offset + length >= service.bytes.length }
    },
    mapBegin: async (_s: unknown, _sha: string, length: number) => {
      service.calls.push(`begin ${length}`)
      return service.answer(service.received)
    },
    mapChunk: async (_s: unknown, _sha: string, offset: number, data: string) => {
      service.calls.push(`chunk ${offset}`)
      if (service.chunkFaults.length > 0) {
        // A timed-out call may still have landed.
        service.received = offset + base64urlDecode(data).length
        throw service.chunkFaults.shift()
      }
      service.received = offset + base64urlDecode(data).length
      return service.answer(service.received)
    },
  },
}))

function platform(installed = false) {
  const store = new Map<string, Uint8Array>()
  const fake: MapStorePlatform & { store: typeof store } = {
    store,
    hasMap: vi.fn(async () => installed),
    installMap: vi.fn(async (sha256: string, bytes: Uint8Array) => {
      store.set(sha256, bytes)
    }),
    readMap: vi.fn(async (sha256: string) => store.get(sha256) ?? null),
  }
  return fake
}

beforeEach(() => {
  Object.assign(service, {
    calls: [],
    bytes: new Uint8Array(),
    record: {},
    ticket: 'ok',
    stream: null,
    chunkFaults: [],
    downloadFaults: [],
    downloadLimits: [],
    downloadAnswers: [],
    received: 0,
    readyAt: Number.POSITIVE_INFINITY,
  })
  service.answer = (received) => (received >= service.readyAt ? { received, status: 'ready', sha256: 'x', name: 'Map' } : { received, status: 'pending' })
})

describe('ensureMap', { timeout: 20000 }, () => {
  const mapBytes = mapOfSize(2_500_000)

  async function ensure(setup: Partial<typeof service>, installed = false) {
    Object.assign(service, { bytes: mapBytes, record: { byte_length: mapBytes.length } }, setup)
    const target = platform(installed)
    const transfers = createMapTransfers(target)
    const digest = await sha256Hex(mapBytes)
    const ok = await transfers.ensureMap(digest)
    return { ok, target, digest, progress: transfers.progress.value, calls: service.calls }
  }

  it.each([
    ['ticket ok', {}, true, ['get', 'ticket', 'stream /qelm/maps/download?ticket=abc']],
    ['ticket fails', { ticket: 'fails' as const }, true, ['get', 'ticket', 'download 0', 'download 1048576', 'download 2097152']],
    ['stream too short', { stream: mapBytes.subarray(1) }, true, ['get', 'ticket', 'stream /qelm/maps/download?ticket=abc', 'download 0', 'download 1048576', 'download 2097152']],
    ['stream corrupt', { stream: mapBytes.map((b, i) => (i === 5000 ? b ^ 1 : b)) }, false, ['get', 'ticket', 'stream /qelm/maps/download?ticket=abc']],
    ['byte_length missing', { record: {} }, true, ['get', 'ticket', 'stream /qelm/maps/download?ticket=abc', 'download 0', 'download 1048576', 'download 2097152']],
  ])('%s', async (_, setup, installed, calls) => {
    const outcome = await ensure(setup)
    expect(outcome.ok).toBe(installed)
    expect(outcome.calls).toEqual(calls)
    expect(outcome.target.store.has(outcome.digest)).toBe(installed)
    expect(outcome.progress).toEqual({})
  })

  it.each([
    ['the size the service gave', () => mapBytes.length, () => mapBytes.length],
    ['8 MiB when the record declares more', () => 2 ** 40, () => 8 * 1024 * 1024],
    ['8 MiB when the record declares none', () => undefined, () => 8 * 1024 * 1024],
  ])('the stream may not run past %s', async (_, declared, limit) => {
    await ensure({ record: { byte_length: declared() } })
    expect(service.downloadLimits).toEqual([limit()])
  })

  it('chunks for a record declaring 2^40 bytes stop once they pass 8 MiB', async () => {
    const huge = mapOfSize(12 * mapChunkSize)
    const outcome = await ensure({ bytes: huge, record: { byte_length: 2 ** 40 }, ticket: 'fails' })
    expect(outcome.ok).toBe(false)
    expect(outcome.calls.filter((c) => c.startsWith('download'))).toHaveLength(9)
  })

  it.each([
    ['data that is not base64url', { data: '*not base64*', complete: true }],
    ['no answer at all', null],
    ['data of another type', { data: 12, complete: true }],
  ])('a chunk with %s gives false rather than failing', async (_, answer) => {
    const outcome = await ensure({ ticket: 'fails', downloadAnswers: [answer] })
    expect(outcome.ok).toBe(false)
    expect(outcome.progress).toEqual({})
  })

  it('an installed map is not downloaded', async () => {
    const outcome = await ensure({}, true)
    expect(outcome.ok).toBe(true)
    expect(outcome.calls).toEqual([])
  })

  it('reports progress up to 0.99 and removes the entry at the end', async () => {
    Object.assign(service, { bytes: mapBytes, record: { byte_length: mapBytes.length } })
    const transfers = createMapTransfers(platform())
    const digest = await sha256Hex(mapBytes)
    const seen: number[] = []
    const { watch } = await import('vue')
    const stop = watch(() => transfers.progress.value[digest], (value) => value !== undefined && seen.push(value), { flush: 'sync' })
    expect(await transfers.ensureMap(digest)).toBe(true)
    stop()
    expect(seen[0]).toBe(0)
    expect(Math.max(...seen)).toBe(0.99)
    expect(seen.slice(1, 3)).toEqual([400000 / mapBytes.length, 800000 / mapBytes.length])
    expect(transfers.progress.value).toEqual({})
  })

  it('without byte_length, chunks that pass 8 MiB before the end give nothing', async () => {
    const huge = mapOfSize(9 * mapChunkSize)
    const outcome = await ensure({ bytes: huge, record: {}, ticket: 'fails' })
    expect(outcome.ok).toBe(false)
    expect(outcome.calls.filter((c) => c.startsWith('download'))).toHaveLength(9)
  })

  it('an empty chunk gives nothing', async () => {
    const outcome = await ensure({ bytes: new Uint8Array(), ticket: 'fails', record: { byte_length: 10 } })
    expect(outcome.ok).toBe(false)
  })

  it('a timed-out chunk is asked again from the bytes received', async () => {
    const outcome = await ensure({ ticket: 'fails', downloadFaults: ['Request timed out.'] })
    expect(outcome.ok).toBe(true)
    expect(outcome.calls).toEqual(['get', 'ticket', 'download 0', 'download 0', 'download 1048576', 'download 2097152'])
  })

  it('a chunk that fails otherwise gives nothing', async () => {
    const outcome = await ensure({ ticket: 'fails', downloadFaults: [new Response('', { status: 500 })] })
    expect(outcome.ok).toBe(false)
  })

  it('map.get failures pass through, and no progress stays behind', async () => {
    const transfers = createMapTransfers(platform())
    const { rpcApi } = await import('../../../net/rpc')
    vi.spyOn(rpcApi, 'mapGet').mockRejectedValueOnce(new Error('map_removed'))
    await expect(transfers.ensureMap('a'.repeat(64))).rejects.toThrow('map_removed')
    expect(transfers.progress.value).toEqual({})
  })
})

describe('uploadMap', { timeout: 20000 }, () => {
  const big = mapOfSize(2_621_440) // 2.5 MiB
  const file = (bytes: Uint8Array, name = 'big.map') => new File([bytes as Uint8Array<ArrayBuffer>], name)

  async function upload(bytes: Uint8Array, setup: Partial<typeof service> = {}) {
    Object.assign(service, { readyAt: bytes.length }, setup)
    const target = platform()
    const reports: number[] = []
    const outcome = await createMapTransfers(() => target)
      .uploadMap(file(bytes), (p) => reports.push(p))
      .catch((error: unknown) => error)
    return { outcome, reports, target, calls: service.calls }
  }

  it('sends the file in 1 MiB chunks, reports progress and installs it', async () => {
    const { outcome, reports, target, calls } = await upload(big)
    expect(calls).toEqual([`begin ${big.length}`, 'chunk 0', 'chunk 1048576', 'chunk 2097152'])
    expect(reports).toEqual([0, 0.4, 0.8, 1])
    expect(outcome).toMatchObject({ status: 'ready', received: big.length })
    const digest = await sha256Hex(big)
    expect(await sha256Hex(target.store.get(digest)!)).toBe(digest)
  })

  it('resumes from what the service already holds', async () => {
    const { calls, reports } = await upload(big, { received: mapChunkSize })
    expect(calls).toEqual([`begin ${big.length}`, 'chunk 1048576', 'chunk 2097152'])
    expect(reports).toEqual([0.4, 0.8, 1])
  })

  it('a map the service holds completely sends begin only', async () => {
    const { calls, outcome, target } = await upload(big, { received: big.length })
    expect(calls).toEqual([`begin ${big.length}`])
    expect(outcome).toMatchObject({ status: 'ready' })
    expect(target.store.size).toBe(1)
  })

  it('a timed-out chunk carries on from what the service received', async () => {
    const { calls, outcome } = await upload(big, { chunkFaults: ['Request timed out.'] })
    expect(calls).toEqual([`begin ${big.length}`, 'chunk 0', `begin ${big.length}`, 'chunk 1048576', 'chunk 2097152'])
    expect(outcome).toMatchObject({ status: 'ready' })
  })

  it('other chunk failures pass through and install nothing', async () => {
    const refusal = new Response('{"message":"map_offset"}', { status: 400 })
    const { outcome, target } = await upload(big, { chunkFaults: [refusal] })
    expect(outcome).toBe(refusal)
    expect(target.store.size).toBe(0)
  })

  it('fails with map_pending when the last answer is not "ready"', async () => {
    const { outcome, target } = await upload(big, { readyAt: Number.POSITIVE_INFINITY })
    expect(outcome).toEqual(new Error('map_pending'))
    expect(target.store.size).toBe(0)
  })

  it.each([-1, big.length + 1, 0.5, Number.NaN])('refuses a received of %s with map_offset', async (received) => {
    service.answer = () => ({ received, status: 'pending' })
    const { outcome, calls } = await upload(big)
    expect(outcome).toEqual(new Error('map_offset'))
    expect(calls).toEqual([`begin ${big.length}`])
  })

  it.each([
    ['a file over 8 MiB', new Uint8Array(8 * 1024 * 1024 + 1), 'map_too_large'],
    ['a file with one start position', bytesOf(mapText({ players: 1 })), 'invalid_map'],
    ['a file that is no map', bytesOf('hello'), 'invalid_map'],
  ])('%s fails with its code before any call', async (_, bytes, code) => {
    const { outcome, calls } = await upload(bytes)
    expect(outcome).toEqual(new Error(code))
    expect(calls).toEqual([])
  })

  it('an 8 MiB map passes the size check', async () => {
    const bytes = mapOfSize(8 * 1024 * 1024)
    const { outcome, calls } = await upload(bytes, { received: bytes.length })
    expect(outcome).toMatchObject({ status: 'ready' })
    expect(calls).toEqual([`begin ${bytes.length}`])
  })
})
