// Moving maps between the game service and the local map store: `ensureMap` downloads and
// installs a map by digest (the streamed ticket download first, chunks as the fallback), and
// `uploadMap` sends a map file in chunks, resuming where the service's copy ends.
import { ref } from 'vue'
import { rpcApi } from '../../net/rpc'
import { downloadWithProgress } from '../../net/rest'
import { codeError } from '../../net/errors'
import { useSessionStore } from '../../net/sessionStore'
import type { Platform } from '../run/engine'
import { base64urlDecode, base64urlEncode, joinBytes, sha256Hex } from './bytes'
import { parseMapInfo } from './mapInfo'
import { fieldsOf, wholeOr } from '../../net/shape'
import { mapChunkSize, maxMapSize, type MapRecord, type UploadState } from './records'

/** What the transfers need of the engine platform: the local map store. */
export type MapStorePlatform = Pick<Platform, 'hasMap' | 'installMap' | 'readMap'>

/** A chunk whose call timed out is tried again this many times in one transfer. */
export const chunkRetries = 3

const clientTimeoutText = 'Request timed out.'

/** The game client's time-out, or a page request's. */
function isTimeout(error: unknown): boolean {
  return error === clientTimeoutText || (error instanceof Error && (error.message === 'request_timeout' || error.message === clientTimeoutText))
}

async function session() {
  return useSessionStore().current()
}

export function createMapTransfers(platform: MapStorePlatform | (() => MapStorePlatform)) {
  const store = typeof platform === 'function' ? platform : () => platform
  /** Map downloads under way: digest -> fraction 0..0.99. */
  const progress = ref<Record<string, number>>({})
  const downloads = new Map<string, Promise<boolean>>()

  /** The map's bytes in 1 MiB chunks, or null when a chunk is empty or the total passes `limit`
   * before the last chunk. A timed-out chunk is asked again from the bytes already received. */
  async function downloadChunks(sha256: string, limit: number, report: (received: number) => void): Promise<Uint8Array | null> {
    const pieces: Uint8Array[] = []
    let received = 0
    let retries = chunkRetries
    for (;;) {
      let answer: { data: string; complete: boolean }
      try {
        answer = await rpcApi.mapDownload(await session(), sha256, received, mapChunkSize)
      } catch (error) {
        if (isTimeout(error) && retries-- > 0) continue
        return null
      }
      let piece: Uint8Array
      try {
        piece = typeof answer?.data === 'string' ? base64urlDecode(answer.data) : new Uint8Array()
      } catch {
        return null // not base64url: no map from this service
      }
      if (piece.length === 0) return null
      received += piece.length
      if (received > limit) return null
      pieces.push(piece)
      report(received)
      if (answer?.complete === true) return joinBytes(pieces)
    }
  }

  async function download(sha256: string): Promise<boolean> {
    progress.value[sha256] = 0
    try {
      const record = await rpcApi.mapGet(await session(), sha256)
      // Only the size matters here; a record that gives no whole number gives none.
      const given = wholeOr(fieldsOf(record)?.byte_length) ?? 0
      const sizeKnown = Number.isInteger(given) && given > 0
      const size = sizeKnown ? given : maxMapSize
      // A map is never larger than 8 MiB, whatever size the record declares.
      const limit = Math.min(size, maxMapSize)
      const report = (received: number): void => {
        if (sha256 in progress.value) progress.value[sha256] = Math.min(0.99, received / size)
      }
      let bytes: Uint8Array | null = null
      try {
        const { url } = await rpcApi.mapTicket(await session(), sha256)
        // The stream stops once it runs past the size it should have.
        bytes = await downloadWithProgress(url, report, undefined, limit)
      } catch {
        bytes = null
      }
      if (!bytes || bytes.length !== size) {
        bytes = await downloadChunks(sha256, limit, report)
        if (bytes && bytes.length !== size && sizeKnown) bytes = null
      }
      if (!bytes || (await sha256Hex(bytes)) !== sha256) return false
      await store().installMap(sha256, bytes)
      return true
    } finally {
      delete progress.value[sha256]
    }
  }

  /** True when the map is installed, already or after a verified download. */
  async function ensureMap(sha256: string): Promise<boolean> {
    if (await store().hasMap(sha256)) return true
    const running = downloads.get(sha256)
    if (running) return running
    const started = download(sha256).finally(() => downloads.delete(sha256))
    downloads.set(sha256, started)
    return started
  }

  /** The service's upload state; a `received` outside 0..length means the two sides disagree. */
  function checked(state: UploadState, length: number): UploadState {
    const received = state?.received
    if (!Number.isInteger(received) || received < 0 || received > length) throw codeError('map_offset')
    return state
  }

  /** Uploads a map file and installs it; the service's last answer, the map's record. */
  async function uploadMap(file: Blob, onProgress: (fraction: number) => void): Promise<UploadState & MapRecord> {
    if (file.size > maxMapSize) throw codeError('map_too_large')
    const bytes = new Uint8Array(await file.arrayBuffer())
    if (bytes.length > maxMapSize) throw codeError('map_too_large')
    if (!parseMapInfo(bytes)) throw codeError('invalid_map')
    const sha256 = await sha256Hex(bytes)
    const length = bytes.length
    const begin = async (): Promise<UploadState> => checked(await rpcApi.mapBegin(await session(), sha256, length), length)
    let state = await begin()
    onProgress(Math.min(1, state.received / length))
    let offset = state.received
    let retries = chunkRetries
    while (state.status !== 'ready' && offset < length) {
      const data = base64urlEncode(bytes.subarray(offset, offset + mapChunkSize))
      try {
        state = checked(await rpcApi.mapChunk(await session(), sha256, offset, data), length)
      } catch (error) {
        if (!isTimeout(error) || retries-- <= 0) throw error
        // The chunk may have arrived: carry on from what the service holds.
        state = await begin()
        offset = state.received
        continue
      }
      onProgress(Math.min(1, (offset + mapChunkSize) / length))
      offset += mapChunkSize
    }
    if (state.status !== 'ready') throw codeError('map_pending')
    await store().installMap(sha256, bytes)
    return state as UploadState & MapRecord
  }

  return { ensureMap, uploadMap, progress }
}

export type MapTransfers = ReturnType<typeof createMapTransfers>
