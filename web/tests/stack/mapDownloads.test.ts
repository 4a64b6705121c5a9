// Map downloads in chromium against the stand-in service: the ticket stream, the chunked
// fallback, a corrupt stream and a record without byte_length.
import { beforeAll, beforeEach, describe, expect, inject, it, vi } from 'vitest'
import { commands } from 'vitest/browser'
import type { Session } from '@heroiclabs/nakama-js'
import { gameClient, useServerNode } from '../../net/endpoint'
import { sha256Hex } from '../../game/maps/bytes'
import { createMapTransfers, type MapStorePlatform } from '../../game/maps/transfers'

declare module 'vitest/browser' {
  interface BrowserCommands {
    control(url: string, method: string, path: string, body?: unknown): Promise<any>
  }
}

const signedIn = vi.hoisted(() => ({ session: null as Session | null }))
vi.mock('../../net/sessionStore', () => ({ useSessionStore: () => ({ current: async () => signedIn.session! }) }))

const url = inject('serviceUrl')
const control = (method: string, path: string, body?: unknown) => commands.control(url, method, path, body)
const MiB = 1024 * 1024

function memoryStore() {
  const maps = new Map<string, Uint8Array>()
  const store: MapStorePlatform = {
    hasMap: async (sha256) => maps.has(sha256),
    installMap: async (sha256, bytes) => {
      if ((await sha256Hex(bytes)) !== sha256) throw 'map digest mismatch'
      maps.set(sha256, bytes)
    },
    readMap: async (sha256) => maps.get(sha256) ?? null,
  }
  return { maps, store }
}

/** Paths of the page's requests; a test reads those since its mark. */
const requested: string[] = []

/** The map procedures and streams the page asked for since the mark. */
function requestsSince(mark: number): string[] {
  return requested
    .slice(mark)
    .filter((path) => path.includes('/map.') || path.startsWith('/qelm/maps/download'))
    .map((path) => path.replace('/v2/rpc/', ''))
}

beforeAll(async () => {
  useServerNode(url)
  const realFetch = globalThis.fetch
  globalThis.fetch = (input, init) => {
    requested.push(new URL(input instanceof Request ? input.url : String(input)).pathname)
    return realFetch(input, init)
  }
})

beforeEach(async () => {
  await control('POST', '/reset')
  signedIn.session = await gameClient.authenticateEmail(`dl${Date.now()}@example.com`, 'password1', true, `dl${Date.now()}`)
})

describe('ensureMap against the service', () => {
  async function seedAndEnsure(faults: { corrupt_stream?: boolean; omit_byte_length?: boolean }, ticketFails = false) {
    const { sha256, byte_length } = await control('POST', '/maps', { name: 'Download Me', size: Math.floor(2.5 * MiB) })
    await control('PUT', '/maps/faults', faults)
    if (ticketFails) await control('POST', '/faults', { method: 'POST', path: '/v2/rpc/map.ticket', status: 500, times: 1 })
    const { maps, store } = memoryStore()
    const transfers = createMapTransfers(store)
    const mark = requested.length
    const seen: number[] = []
    const watch = setInterval(() => {
      const value = transfers.progress.value[sha256]
      if (value !== undefined && value !== seen.at(-1)) seen.push(value)
    }, 1)
    const ok = await transfers.ensureMap(sha256).finally(() => clearInterval(watch))
    return { ok, maps, sha256, byte_length, requests: requestsSince(mark), progress: transfers.progress.value }
  }

  it.each([
    ['the ticket stream', {}, false, true, ['map.get', 'map.ticket', '/qelm/maps/download']],
    ['chunks when the ticket fails', {}, true, true, ['map.get', 'map.ticket', 'map.download', 'map.download', 'map.download']],
    ['nothing from a corrupt stream', { corrupt_stream: true }, false, false, ['map.get', 'map.ticket', '/qelm/maps/download']],
    [
      'chunks when the record has no byte_length',
      { omit_byte_length: true },
      false,
      true,
      ['map.get', 'map.ticket', '/qelm/maps/download', 'map.download', 'map.download', 'map.download'],
    ],
  ])('%s', async (_, faults, ticketFails, installed, requests) => {
    const outcome = await seedAndEnsure(faults, ticketFails)
    expect(outcome.ok).toBe(installed)
    expect(outcome.requests).toEqual(requests)
    expect(outcome.maps.has(outcome.sha256)).toBe(installed)
    if (installed) expect(outcome.maps.get(outcome.sha256)!.length).toBe(outcome.byte_length)
    expect(outcome.progress).toEqual({})
  })

  it('an installed map asks nothing', async () => {
    const { sha256 } = await control('POST', '/maps', { name: 'Held' })
    const { store } = memoryStore()
    vi.spyOn(store, 'hasMap').mockResolvedValue(true)
    const mark = requested.length
    expect(await createMapTransfers(store).ensureMap(sha256)).toBe(true)
    expect(requestsSince(mark)).toEqual([])
  })

  it('a removed map fails with map_removed', async () => {
    const { sha256 } = await control('POST', '/maps', { name: 'Gone' })
    await control('POST', '/maps/remove', { sha256 })
    const failure = await createMapTransfers(memoryStore().store)
      .ensureMap(sha256)
      .catch((error: unknown) => error)
    expect(failure).toBeInstanceOf(Response)
    expect(await (failure as Response).json()).toMatchObject({ message: 'map_removed' })
  })
})
