// The game's fixed choices, shared by the solo page, rooms and matchmaking: countries, colours,
// speeds, difficulties, credits, room options and game modes with their rules.
import { readText, writeText } from '../../net/webStorage'

export type Side = 'allied' | 'soviet' | 'yuri'

export interface Country {
  index: number
  key: string
  side: Side
}

export const countryList: readonly Country[] = [
  { index: 0, key: 'americans', side: 'allied' },
  { index: 1, key: 'korea', side: 'allied' },
  { index: 2, key: 'france', side: 'allied' },
  { index: 3, key: 'germany', side: 'allied' },
  { index: 4, key: 'britain', side: 'allied' },
  { index: 5, key: 'libya', side: 'soviet' },
  { index: 6, key: 'iraq', side: 'soviet' },
  { index: 7, key: 'cuba', side: 'soviet' },
  { index: 8, key: 'russia', side: 'soviet' },
  { index: 9, key: 'yuri', side: 'yuri' },
]

export interface ColorEntry {
  index: number
  key: string
  color: string
}

export const colorList: readonly ColorEntry[] = [
  { index: 0, key: 'gold', color: '#f2c418' },
  { index: 1, key: 'red', color: '#e3262b' },
  { index: 2, key: 'blue', color: '#183bff' },
  { index: 3, key: 'green', color: '#2fb84a' },
  { index: 4, key: 'orange', color: '#ff8a00' },
  { index: 5, key: 'sky', color: '#29b6e8' },
  { index: 6, key: 'purple', color: '#ab14f0' },
  { index: 7, key: 'pink', color: '#ff6fb5' },
]

export const countryByIndex = (index: number): Country | undefined => countryList.find((entry) => entry.index === index)
export const colorByIndex = (index: number): string | undefined => colorList.find((entry) => entry.index === index)?.color

/** A country or colour chosen at random. */
export const randomValue = -1
/** No team. */
export const noTeam = -1
/** A start position that the engine chooses. */
export const autoStart = -2

/** 0 is the fastest; the names are the `speeds` list. */
export const gameSpeeds = [0, 1, 2, 3, 4, 5, 6] as const
export const speedNames = ['Extreme', 'Faster', 'Fast', 'Moderate', 'Slow', 'Slower', 'Slowest'] as const
export const defaultSpeed = 1
export const roomSpeedKey = 'qelm.speed.room'
export const soloSpeedKey = 'qelm.speed.solo'

export interface Difficulty {
  key: 'easy' | 'normal' | 'hard'
  value: number
}

/** The human's difficulty in a campaign. */
export const campaignDifficulties: readonly Difficulty[] = [
  { key: 'easy', value: 0 },
  { key: 'normal', value: 1 },
  { key: 'hard', value: 2 },
]

/** Computer players in rooms, listed easy, normal, hard. */
export const roomAiDifficulties: readonly Difficulty[] = [
  { key: 'easy', value: 2 },
  { key: 'normal', value: 1 },
  { key: 'hard', value: 0 },
]

export const creditChoices = [2500, 5000, 7500, 10000, 15000, 20000, 30000, 50000, 100000] as const

export const roomOptions = [
  'short_game',
  'bases',
  'bridge_destroy',
  'superweapons',
  'build_off_ally',
  'crates',
  'mcv_redeploy',
  'fog_of_war',
  'multi_engineer',
  'harvester_truce',
  'allies_allowed',
] as const

export interface GameMode {
  id: number
  /** The map tag that allows the mode. */
  filter: string
  ai: boolean
  allies: boolean
  mustAlly: boolean
  coop: boolean
}

export const gameModeList: readonly GameMode[] = [
  { id: 1, filter: 'standard', ai: true, allies: true, mustAlly: false, coop: false },
  { id: 2, filter: 'standard', ai: true, allies: false, mustAlly: false, coop: false },
  { id: 9, filter: 'teamgame', ai: true, allies: true, mustAlly: true, coop: false },
  { id: 3, filter: 'cooperative', ai: false, allies: false, mustAlly: false, coop: true },
  { id: 5, filter: 'megawealth', ai: false, allies: true, mustAlly: false, coop: false },
  { id: 6, filter: 'duel', ai: false, allies: true, mustAlly: false, coop: false },
  { id: 7, filter: 'meatgrind', ai: false, allies: true, mustAlly: false, coop: false },
  { id: 8, filter: 'navalwar', ai: false, allies: true, mustAlly: false, coop: false },
]

const firstMode = gameModeList[0]!

export function gameModeById(id: number): GameMode {
  return gameModeList.find((mode) => mode.id === id) ?? firstMode
}

/** The modes a map's tags allow; co-op modes only with co-op computer players. */
export function modesForMap(tags: readonly string[] | null | undefined, coopAis = 0): GameMode[] {
  const allowed = tags && tags.length > 0 ? tags : ['standard']
  const modes = gameModeList.filter((mode) => allowed.includes(mode.filter) && (!mode.coop || coopAis > 0))
  return modes.length > 0 ? modes : [firstMode]
}

export type ModeProblem = 'mode_no_ai' | 'mode_no_teams' | 'mode_needs_teams' | 'mode_all_allied'

/** What keeps a room in this mode from starting. `teams` holds the team of every seated player
 * and computer player. */
export function modeProblems(mode: GameMode, aiCount: number, teams: readonly number[], hostSeated: boolean): ModeProblem[] {
  const problems: ModeProblem[] = []
  if (aiCount > 0 && !mode.ai && !mode.coop) problems.push('mode_no_ai')
  const anySet = teams.some((team) => team !== noTeam)
  if (!mode.allies && anySet) problems.push('mode_no_teams')
  else if (mode.mustAlly && teams.some((team) => team === noTeam)) problems.push('mode_needs_teams')
  else if (hostSeated && anySet && !teams.includes(noTeam) && teams.every((team) => team === teams[0])) problems.push('mode_all_allied')
  return problems
}

/** The remembered speed: 0 to 6, else the default. */
export function loadSpeed(key: string): number {
  const text = readText('local', key)
  if (text === null || !/^\d$/.test(text.trim())) return defaultSpeed
  const speed = Number(text.trim())
  return speed <= 6 ? speed : defaultSpeed
}

export function saveSpeed(key: string, speed: number): void {
  writeText('local', key, String(speed))
}
