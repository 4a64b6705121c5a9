// The figures of a statistics page: totals, win rate, time played and the form strip.
import { formatPercent } from '../../shared/format'
import { gameOutcome, type GameRecord, type Outcome, type StatsSummary } from './records'

export interface Totals {
  games: number
  wins: number
  losses: number
  draws: number
}

/** The summary's totals, else counts over the loaded games (a left game counts as a loss). */
export function totalsOf(summary: StatsSummary | null, games: readonly GameRecord[], subject: string): Totals {
  if (summary) return { games: summary.games, wins: summary.wins, losses: summary.losses, draws: summary.draws }
  const totals: Totals = { games: games.length, wins: 0, losses: 0, draws: 0 }
  for (const game of games) {
    const outcome = gameOutcome(game, subject)
    if (outcome === 'win') totals.wins++
    else if (outcome === 'loss' || outcome === 'left') totals.losses++
    else if (outcome === 'draw') totals.draws++
  }
  return totals
}

/** Wins over decided games as a rounded percentage; "—" when none was decided. */
export function winRate(totals: Totals): string {
  return formatPercent(totals.wins, totals.wins + totals.losses + totals.draws)
}

/** Time played as whole hours and the remaining minutes. */
export function playtime(seconds: number): { h: number; m: number } {
  const minutes = Math.floor(Math.max(0, seconds) / 60)
  return { h: Math.floor(minutes / 60), m: minutes % 60 }
}

const formOutcomes: readonly Outcome[] = ['win', 'loss', 'left', 'draw']
const formLength = 10

/** The form strip, oldest first: the decided outcomes of the newest ten such games. */
export function formStrip(games: readonly GameRecord[], subject: string): Outcome[] {
  return games
    .map((game) => gameOutcome(game, subject))
    .filter((outcome) => formOutcomes.includes(outcome))
    .slice(0, formLength)
    .reverse()
}

/** The short text of a form mark: a left game shows as a loss. */
export function formShortKey(outcome: Outcome): string {
  if (outcome === 'win') return 'stats.winShort'
  if (outcome === 'draw') return 'stats.drawShort'
  return 'stats.lossShort'
}
