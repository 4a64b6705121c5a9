// The records the service answers for statistics, history and leaderboards, and the rule that
// turns a game record into the outcome of one of its players.

export interface GamePlayer {
  /** Empty for a computer player, which has no account. */
  user_id: string
  name: string
  spectator?: boolean
  /** "left" when the player left the game before its end. */
  done?: string
  result?: { outcome?: string }
}

/** One game of `stats.history`, as the service sends it (the fields the page reads). */
export interface GameRecord {
  game_id: string
  /** "finished", "aborted", or a game not yet settled. */
  status: string
  started_at?: string
  finished_at?: string
  map_name: string
  map_sha256: string
  mode: string
  /** The matchmaking queue of a matchmade game; empty or missing for a room game. */
  queue?: string
  outcome?: string
  rating_delta?: number
  has_replay?: boolean
  players: GamePlayer[]
  /** The asking player's own entry, repeated on the record. */
  result?: { outcome?: string }
  spectator?: boolean
  done?: string
}

export interface Standing {
  queue: string
  rating: number
  rank: number
  wins: number
  losses: number
  games: number
}

export interface TopMap {
  map_sha256: string
  map_name: string
  games: number
  wins: number
}

export interface StatsSummary {
  games: number
  wins: number
  losses: number
  draws: number
  seconds: number
  maps: TopMap[]
}

export interface LeaderboardRecord {
  user_id: string
  name: string
  rank?: number
  rating: number
  games: number
  wins: number
  losses: number
}

export interface LeaderboardPage {
  records: LeaderboardRecord[]
  me: LeaderboardRecord[]
  season: number
}

export type Outcome = 'win' | 'loss' | 'draw' | 'left' | 'aborted' | 'spectated' | 'disputed' | 'unknown'

const scored: readonly string[] = ['win', 'loss', 'draw']

/** The outcome of a game for one user, by the first rule that holds. */
export function gameOutcome(game: GameRecord, userId: string): Outcome {
  return entryOutcome(game, game.players.find((player) => player.user_id === userId))
}

/** The outcome of a game for one entry of its players (a computer player has no user id to find
 * it by), or for nobody: the rules of `gameOutcome`. */
export function entryOutcome(game: GameRecord, entry: GamePlayer | undefined): Outcome {
  if (game.status === 'aborted') return 'aborted'
  if (entry?.spectator) return 'spectated'
  if (entry?.done === 'left') return 'left'
  if (game.outcome === 'disputed') return 'disputed'
  const outcome = entry?.result?.outcome
  return outcome !== undefined && scored.includes(outcome) ? (outcome as Outcome) : 'unknown'
}

/** A computer player of the game: an entry without an account. */
export const isComputerPlayer = (player: GamePlayer): boolean => player.user_id === ''

/** "—" without a delta, else the sign ("+" for zero or more) and the delta rounded. */
export function ratingText(delta: number | null | undefined): string {
  if (delta === null || delta === undefined || Number.isNaN(delta)) return '—'
  const rounded = Math.round(delta)
  return rounded >= 0 ? `+${rounded}` : String(rounded)
}
