// The game modes (stand-in until the solo page's game constants arrive).
export const noTeam = -1

export interface GameMode {
  id: number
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

export type ModeProblem = 'mode_no_ai' | 'mode_no_teams' | 'mode_needs_teams' | 'mode_all_allied'

export function modeProblems(mode: GameMode, aiCount: number, teams: readonly number[], hostSeated: boolean): ModeProblem[] {
  const problems: ModeProblem[] = []
  if (aiCount > 0 && !mode.ai && !mode.coop) problems.push('mode_no_ai')
  const anySet = teams.some((team) => team !== noTeam)
  if (!mode.allies && anySet) problems.push('mode_no_teams')
  else if (mode.mustAlly && teams.some((team) => team === noTeam)) problems.push('mode_needs_teams')
  else if (hostSeated && anySet && !teams.includes(noTeam) && teams.every((team) => team === teams[0])) problems.push('mode_all_allied')
  return problems
}
