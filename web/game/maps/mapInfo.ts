// What the page reads from a map file's INI text: its name, player count, size and theater,
// and where its start positions lie on the map's picture.
import { decodeWindows1252 } from './windows1252'

export interface MapInfo {
  name: string
  players: number
  width: number
  height: number
  theater: string
}

export interface StartPreview {
  /** Width over height of the picture. */
  aspect: number
  /** One per start position, in waypoint order; 0..1 from the picture's left and top. */
  points: { x: number; y: number }[]
}

export const maxStartWaypoints = 30
export const defaultPlayerLimit = 8
export const maxMapNameLength = 96
export const untitledMapName = 'Untitled map'

interface Rect {
  x: number
  y: number
  width: number
  height: number
}

interface MapIni {
  name: string
  maxPlayers: number
  hasMapSection: boolean
  width: number
  height: number
  theater: string
  previewSize: Rect | null
  localSize: Rect | null
  waypoints: Map<number, number>
}

/** Four comma-separated numbers: x, y, width, height. */
function rectangle(value: string): Rect | null {
  const parts = value.split(',')
  if (parts.length !== 4) return null
  const numbers = parts.map((part) => (part.trim() === '' ? Number.NaN : Number(part.trim())))
  if (numbers.some((n) => !Number.isFinite(n))) return null
  const [x, y, width, height] = numbers as [number, number, number, number]
  return { x, y, width, height }
}

function decimal(value: string): number {
  return /^[+-]?\d+$/.test(value) ? Number(value) : 0
}

/** The keys that matter, section by section; a later line overwrites an earlier one. */
function readMapIni(bytes: Uint8Array): MapIni {
  const ini: MapIni = {
    name: '',
    maxPlayers: 0,
    hasMapSection: false,
    width: 0,
    height: 0,
    theater: '',
    previewSize: null,
    localSize: null,
    waypoints: new Map(),
  }
  let section = ''
  let wanted = false
  for (const raw of decodeWindows1252(bytes).split('\n')) {
    // Most of a map is sections nobody reads here: only a new section header matters there.
    if (!wanted && raw.trimStart()[0] !== '[') continue
    const uncommented = raw.endsWith('\r') ? raw.slice(0, -1) : raw
    const comment = uncommented.indexOf(';')
    const line = (comment < 0 ? uncommented : uncommented.slice(0, comment)).trim()
    if (line === '') continue
    if (line.startsWith('[')) {
      section = line.slice(1, line.endsWith(']') ? -1 : undefined)
      wanted = readSections.has(section)
      continue
    }
    const equals = line.indexOf('=')
    if (equals < 0) continue
    const key = line.slice(0, equals).trim()
    const value = line.slice(equals + 1).trim()
    readKey(ini, section, key, value)
  }
  return ini
}

const readSections = new Set(['Basic', 'Preview', 'Map', 'Waypoints'])

function readKey(ini: MapIni, section: string, key: string, value: string): void {
  if (section === 'Basic') {
    if (key === 'Name') ini.name = value
    else if (key === 'MaxPlayers') ini.maxPlayers = decimal(value)
  } else if (section === 'Preview') {
    const size = key === 'Size' ? rectangle(value) : null
    if (size && size.width > 0 && size.height > 0) ini.previewSize = size
  } else if (section === 'Map') {
    ini.hasMapSection = true
    if (key === 'Size') {
      const size = rectangle(value)
      if (size) {
        ini.width = size.width
        ini.height = size.height
      }
    } else if (key === 'LocalSize') ini.localSize = rectangle(value)
    else if (key === 'Theater') ini.theater = value
  } else if (section === 'Waypoints') {
    const cell = /^-?\d+/.exec(value)
    if (/^\d+$/.test(key) && Number(key) < maxStartWaypoints && cell) ini.waypoints.set(Number(key), Number(cell[0]))
  }
}

/** Start positions: waypoints 0, 1, 2 ... while set to a cell, up to the player limit. */
function playerCount(ini: MapIni): number {
  const { maxPlayers, waypoints } = ini
  let limit = defaultPlayerLimit
  if (maxPlayers > defaultPlayerLimit && maxPlayers <= maxStartWaypoints) {
    let allSet = true
    for (let n = 0; n < maxPlayers; n++) {
      const cell = waypoints.get(n)
      if (cell === undefined || cell === 0 || cell === -1) allSet = false
    }
    if (allSet) limit = maxPlayers
  }
  let count = 0
  while (count < limit && waypoints.has(count) && waypoints.get(count) !== -1) count++
  return count
}

/** The map's facts, or null when the bytes are no usable map. */
export function parseMapInfo(bytes: Uint8Array): MapInfo | null {
  const ini = readMapIni(bytes)
  const players = playerCount(ini)
  if (!ini.hasMapSection || players < 2) return null
  return {
    name: ini.name.slice(0, maxMapNameLength) || untitledMapName,
    players,
    width: ini.width,
    height: ini.height,
    theater: ini.theater,
  }
}

const clamp01 = (value: number): number => Math.min(1, Math.max(0, value))

/** Where the start positions lie on the map's picture, or null for a map without a size. */
export function startPreview(bytes: Uint8Array): StartPreview | null {
  const ini = readMapIni(bytes)
  const { width, height } = ini
  if (width <= 1 || height <= 1) return null
  const full: Rect = { x: 0, y: 0, width: 2 * width - 2, height: height - 1 }
  const local = ini.localSize
  const localRect: Rect | null =
    local && local.width > 1 && local.height > 0 ? { x: 2 * local.x, y: local.y, width: 2 * local.width - 2, height: local.height } : null
  const previewAspect = ini.previewSize ? ini.previewSize.width / ini.previewSize.height : 0
  const aspectOf = (rect: Rect): number => rect.width / rect.height
  let rect = full
  if (localRect) {
    const fullCloser = previewAspect > 0 && Math.abs(aspectOf(full) - previewAspect) <= Math.abs(aspectOf(localRect) - previewAspect)
    if (!fullCloser) rect = localRect
  }
  const points: StartPreview['points'] = []
  const players = playerCount(ini)
  for (let n = 0; n < players; n++) {
    const cell = ini.waypoints.get(n)!
    const x = cell % 1000
    const y = Math.trunc(cell / 1000)
    const px = x - y + width
    const py = (x + y - width) / 2
    points.push({ x: clamp01((px - rect.x) / rect.width), y: clamp01((py - rect.y) / rect.height) })
  }
  const aspect = previewAspect || aspectOf(rect)
  // Numbers past what a map holds (a cell of 400 digits, a size of 1e308) leave no picture to
  // place markers on: no preview rather than markers at Infinity or NaN.
  const finite = Number.isFinite(aspect) && aspect > 0 && points.every((point) => Number.isFinite(point.x) && Number.isFinite(point.y))
  return finite ? { aspect, points } : null
}
