// A map as the game service describes it, and the rules for its tags.

export interface MapRecord {
  sha256: string
  name: string
  /** File size in bytes; 0 or absent when the service gives none. */
  byte_length?: number
  /** "ready" once the service holds the whole file. */
  status?: string
  players: number
  official?: boolean
  public?: boolean
  mine?: boolean
  width?: number
  height?: number
  theater?: string
  game_modes?: string[]
  coop_ais?: number
  coop_players?: number[]
  coop_enemies?: unknown
  uploader?: string
  uploader_id?: string
  created_at?: string
  last_played_at?: string
  plays?: number
  unique_players?: number
}

/** What `map.begin` and `map.chunk` answer: the record once the map is ready. */
export interface UploadState extends Partial<MapRecord> {
  received: number
  status: string
}

/** The largest map file. */
export const maxMapSize = 8 * 1024 * 1024
/** Maps travel in pieces of this size. */
export const mapChunkSize = 1024 * 1024

export const mapTagOrder = ['standard', 'teamgame', 'megawealth', 'duel', 'meatgrind', 'navalwar', 'cooperative'] as const
export type MapTag = (typeof mapTagOrder)[number]

/** The known tags of the list in display order; an empty or absent list counts as "standard". */
export function mapTagsOf(tags: readonly string[] | null | undefined): MapTag[] {
  const given = tags && tags.length > 0 ? tags : ['standard']
  return mapTagOrder.filter((tag) => given.includes(tag))
}

export type MapVisibility = 'official' | 'public' | 'private'

/** Official, else public, else private. */
export function visibilityOf(map: Pick<MapRecord, 'official' | 'public'>): MapVisibility {
  if (map.official) return 'official'
  return map.public ? 'public' : 'private'
}
