// The map transfers the map components use: the game store's `uploadMap` and `ensureMap`.
// The store spreads the transfers in itself; until it is at hand the components share one set
// over the launcher's own map store.
import { invokeCommand, toBytes } from '../../shell/bridge'
import { createMapTransfers, type MapStorePlatform, type MapTransfers } from './transfers'

/** The local map store through the native map commands. */
export const nativeMapStore: MapStorePlatform = {
  hasMap: (sha256) => invokeCommand<boolean>('qelm_has_map', { sha256 }),
  installMap: async (sha256, bytes) => {
    await invokeCommand('qelm_install_map', { sha256, bytes })
  },
  readMap: async (sha256) => {
    const bytes = await invokeCommand<number[] | null>('qelm_read_map', { sha256 })
    return bytes === null ? null : toBytes(bytes)
  },
}

let shared: MapTransfers | undefined

export function useMapTransfers(): MapTransfers {
  shared ??= createMapTransfers(nativeMapStore)
  return shared
}
