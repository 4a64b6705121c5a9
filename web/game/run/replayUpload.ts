// The upload of a finished game's stored replay: at most one at a time per game, and once.
import { base64urlEncode } from '../maps/bytes'

export const replayUploadLimit = 2097152
export const replayRetries = 12
export const replayRetryMs = 2500

export interface ReplayUploadDeps {
  readReplay?: (gameId: string) => Promise<Uint8Array | null>
  upload: (gameId: string, data: string) => Promise<void>
  /** True while this game must not upload now (a relay game, a run of it under way, ...). */
  held: (gameId: string) => boolean
  /** Told of each game whose replay the service took. */
  onUploaded?: (gameId: string) => void
}

const wait = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms))

export function createReplayUploader(deps: ReplayUploadDeps) {
  const uploaded = new Set<string>()
  const underWay = new Set<string>()

  async function readWithWait(read: (gameId: string) => Promise<Uint8Array | null>, gameId: string): Promise<Uint8Array | null> {
    let bytes = await read(gameId).catch(() => null)
    for (let tries = 0; bytes === null && tries < replayRetries; tries++) {
      await wait(replayRetryMs)
      bytes = await read(gameId).catch(() => null)
    }
    return bytes
  }

  async function uploadReplay(gameId: string): Promise<void> {
    const read = deps.readReplay
    if (!read || !gameId || uploaded.has(gameId) || underWay.has(gameId) || deps.held(gameId)) return
    underWay.add(gameId)
    try {
      const bytes = await readWithWait(read, gameId)
      if (bytes === null || bytes.length > replayUploadLimit) {
        console.warn('replay not uploaded', gameId)
        return
      }
      try {
        await deps.upload(gameId, base64urlEncode(bytes))
        uploaded.add(gameId)
        deps.onUploaded?.(gameId)
      } catch (error) {
        console.warn('replay upload failed', gameId, error)
      }
    } finally {
      underWay.delete(gameId)
    }
  }

  return { uploadReplay }
}
