// Facts read from a map file (stand-in until the map library arrives).

export interface StartPreview {
  /** Width over height of the picture. */
  aspect: number
  /** One per start position, in waypoint order; 0..1 from the picture's left and top. */
  points: { x: number; y: number }[]
}

/** Where the start positions lie on the map's picture, or null when unknown. */
export function startPreview(_bytes: Uint8Array): StartPreview | null {
  return null
}
