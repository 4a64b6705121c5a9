// The page's engine platform (stand-in until the launch flows arrive): the map reader rooms use.
export interface Platform {
  readMap(digest: string): Promise<Uint8Array | null>
}

const noPlatform: Platform = { readMap: async () => null }

export function currentPlatform(): Platform {
  return noPlatform
}
