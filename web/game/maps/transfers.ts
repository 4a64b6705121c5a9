// Map downloads and uploads of the `game` store. This file holds only what launches need until
// the map pipeline lands: a map counts as installed when the platform holds it.
import { reactive } from 'vue'
import type { Platform } from '../run/engine'

export function createMapTransfers(platform: Platform) {
  const progress = reactive<Record<string, number>>({})

  async function ensureMap(digest: string): Promise<boolean> {
    return platform.hasMap(digest)
  }

  async function uploadMap(_file: File, _progress?: (fraction: number) => void): Promise<Record<string, unknown>> {
    throw new Error('request_failed')
  }

  return { ensureMap, uploadMap, progress }
}
