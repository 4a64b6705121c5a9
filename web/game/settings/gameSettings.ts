// The engine settings the editor knows: where each lives in the settings file, how its text reads
// and how it is written back. The file is text of one byte per character, so bytes outside ASCII
// (names and comments in any code page) pass through a save unchanged.
import { binaryBytes, binaryText } from '../maps/bytes'
import { iniLines, iniValues, setIniValue } from './iniText'

export type SettingGroup = 'display' | 'audio' | 'controls' | 'interface'

export type SettingKind =
  | { type: 'bool' }
  | { type: 'volume' }
  | { type: 'choice'; values: readonly number[] }
  | { type: 'range'; min: number; max: number; inverted?: boolean }

export interface GameSettingItem {
  id: string
  group: SettingGroup
  section: string
  key: string
  kind: SettingKind
  fallback: boolean | number
}

const bool: SettingKind = { type: 'bool' }
const volume: SettingKind = { type: 'volume' }
const choice = (...values: number[]): SettingKind => ({ type: 'choice', values })

/** The settings in editing and display order. */
export const gameSettingItems: readonly GameSettingItem[] = [
  { id: 'fullScreen', group: 'display', section: 'QELM', key: 'FullScreen', kind: bool, fallback: false },
  { id: 'zoom', group: 'display', section: 'QELM', key: 'Zoom', kind: choice(0, 100, 150, 200, 250, 300, 350, 400), fallback: 0 },
  { id: 'sidebar', group: 'display', section: 'QELM', key: 'Sidebar', kind: choice(100, 150, 200), fallback: 100 },
  { id: 'originalShape', group: 'display', section: 'QELM', key: 'OriginalShape', kind: bool, fallback: false },
  { id: 'detail', group: 'display', section: 'Options', key: 'DetailLevel', kind: choice(0, 1, 2), fallback: 2 },
  { id: 'interpolation', group: 'display', section: 'QELM', key: 'RenderInterpolation', kind: bool, fallback: false },
  { id: 'yrStyle', group: 'display', section: 'QELM', key: 'YROriginalStyle', kind: bool, fallback: false },
  { id: 'soundVolume', group: 'audio', section: 'Audio', key: 'SoundVolume', kind: volume, fallback: 0.7 },
  { id: 'voiceVolume', group: 'audio', section: 'Audio', key: 'VoiceVolume', kind: volume, fallback: 0.7 },
  { id: 'scoreVolume', group: 'audio', section: 'Audio', key: 'ScoreVolume', kind: volume, fallback: 0.4 },
  { id: 'inGameMusic', group: 'audio', section: 'Audio', key: 'InGameMusic', kind: bool, fallback: true },
  { id: 'scoreRepeat', group: 'audio', section: 'Audio', key: 'IsScoreRepeat', kind: bool, fallback: false },
  { id: 'scoreShuffle', group: 'audio', section: 'Audio', key: 'IsScoreShuffle', kind: bool, fallback: false },
  { id: 'scrollRate', group: 'controls', section: 'Options', key: 'ScrollRate', kind: { type: 'range', min: 0, max: 6, inverted: true }, fallback: 3 },
  { id: 'autoScroll', group: 'controls', section: 'Options', key: 'AutoScroll', kind: bool, fallback: true },
  { id: 'wheelZoom', group: 'controls', section: 'QELM', key: 'MouseWheelZoom', kind: bool, fallback: false },
  { id: 'shiftQueue', group: 'controls', section: 'QELM', key: 'ShiftQueue', kind: bool, fallback: false },
  { id: 'shiftQueueCount', group: 'controls', section: 'QELM', key: 'ShiftQueueCount', kind: { type: 'range', min: 1, max: 30 }, fallback: 5 },
  { id: 'tooltips', group: 'interface', section: 'Options', key: 'ToolTips', kind: bool, fallback: true },
  { id: 'actionLines', group: 'interface', section: 'Options', key: 'UnitActionLines', kind: bool, fallback: true },
  { id: 'cameoText', group: 'interface', section: 'Options', key: 'SidebarCameoText', kind: bool, fallback: true },
  { id: 'showHidden', group: 'interface', section: 'Options', key: 'ShowHidden', kind: bool, fallback: false },
]

export const settingGroups: readonly SettingGroup[] = ['display', 'audio', 'controls', 'interface']

/** Every setting's value by `id`. */
export type GameSettingValues = Record<string, boolean | number>

const decimalNumber = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:e[+-]?\d+)?$/i

function numberOf(text: string): number | null {
  if (!decimalNumber.test(text)) return null
  const value = Number(text)
  return Number.isFinite(value) ? value : null
}

const clamp = (value: number, min: number, max: number): number => Math.min(max, Math.max(min, value))

/** A setting's value from its text in the file; an empty or unreadable text gives the fallback. */
export function readSetting(item: GameSettingItem, text: string | null): boolean | number {
  if (text === null || text === '') return item.fallback
  const kind = item.kind
  if (kind.type === 'bool') {
    const first = text[0]!.toLowerCase()
    if ('yt1'.includes(first)) return true
    if ('nf0'.includes(first)) return false
    return item.fallback
  }
  let value = numberOf(text)
  if (value === null) return item.fallback
  switch (kind.type) {
    case 'volume':
      return clamp(value, 0, 1)
    case 'range':
      return clamp(Math.trunc(value), kind.min, kind.max)
    case 'choice':
      // The engine also takes the zoom as a factor: 1.5 means 150 %.
      if (item.id === 'zoom' && value >= 1 && value <= 3) value *= 100
      return kind.values.includes(value) ? value : item.fallback
  }
}

/** A setting's value as the file holds it. */
export function writtenSetting(item: GameSettingItem, value: boolean | number): string {
  if (item.kind.type === 'bool') return value ? 'yes' : 'no'
  if (item.kind.type === 'volume') return Number(value).toFixed(6)
  return String(value)
}

/** Every setting's fallback value. */
export function fallbackSettings(): GameSettingValues {
  return Object.fromEntries(gameSettingItems.map((item) => [item.id, item.fallback]))
}

/** The value of every setting in the file's bytes; no file gives every fallback. */
export function readGameSettings(bytes: Uint8Array | null): GameSettingValues {
  const lines = bytes === null ? [] : iniLines(binaryText(bytes))
  const values = iniValues(lines, gameSettingItems)
  return Object.fromEntries(gameSettingItems.map((item, at) => [item.id, readSetting(item, values[at] ?? null)]))
}

/** The file's new bytes with the changed settings set, in table order; nothing else changes. The
 * line end stays CR LF when the file uses it anywhere, else LF. */
export function writeGameSettings(bytes: Uint8Array | null, changed: Readonly<GameSettingValues>): Uint8Array {
  const text = bytes === null ? '' : binaryText(bytes)
  const lineEnd = text.includes('\r\n') ? '\r\n' : '\n'
  let lines = iniLines(text)
  for (const item of gameSettingItems) {
    const value = changed[item.id]
    if (value !== undefined) lines = setIniValue(lines, item.section, item.key, writtenSetting(item, value))
  }
  return binaryBytes(lines.join(lineEnd))
}
