// The statistics answers of the service, read once where they enter: game records, standings,
// the summary and leaderboard pages. A record that does not parse is skipped, the rest kept;
// lists and texts are bounded, so no malformed or oversized answer reaches a page.
import { cutText, fieldsOf, listOf, maxNameLength, numberOr, setWhen, textOr, wholeOr } from '../../net/shape'
import type { GamePlayer, GameRecord, LeaderboardPage, LeaderboardRecord, Standing, StatsSummary, TopMap } from './records'

/** The most games one history answer may add: a page asks for 20, the last-game look-up a few. */
export const maxHistoryGames = 100
/** Everybody who took part in one game: 30 seats and the spectators beside them. */
export const maxGamePlayers = 64
/** A leaderboard page holds 50 records; `me` holds the asking player's one. */
export const maxBoardRecords = 50
/** Queues a player can stand in (two today). */
export const maxStandings = 16
/** The summary's most played maps. */
export const maxTopMaps = 50
/** The highest season read as one: a season list is built down to 1 from it, so a larger
 * number is no real season and is read as absent. */
export const maxSeason = 1000

function readOutcomeHolder(value: unknown): { outcome?: string } | null {
  const fields = fieldsOf(value)
  if (!fields) return null
  const outcome = textOr(fields.outcome)
  return outcome === null ? {} : { outcome }
}

function readGamePlayer(value: unknown): GamePlayer | null {
  const fields = fieldsOf(value)
  const userId = textOr(fields?.user_id, maxNameLength)
  if (!fields || userId === null) return null
  const player: GamePlayer = { user_id: userId, name: cutText(fields.name, maxNameLength) }
  if (typeof fields.spectator === 'boolean') player.spectator = fields.spectator
  setWhen(player, 'done', textOr(fields.done))
  setWhen(player, 'result', readOutcomeHolder(fields.result))
  return player
}

/** One game record, or null when it has no id, no status or no list of players. */
export function readGameRecord(value: unknown): GameRecord | null {
  const fields = fieldsOf(value)
  if (!fields) return null
  const gameId = textOr(fields.game_id, maxNameLength)
  const status = textOr(fields.status)
  if (!gameId || status === null || !Array.isArray(fields.players)) return null
  const record: GameRecord = {
    game_id: gameId,
    status,
    map_name: cutText(fields.map_name),
    map_sha256: cutText(fields.map_sha256, 64),
    mode: cutText(fields.mode),
    players: listOf(fields.players, maxGamePlayers, readGamePlayer),
  }
  setWhen(record, 'started_at', textOr(fields.started_at))
  setWhen(record, 'finished_at', textOr(fields.finished_at))
  setWhen(record, 'queue', textOr(fields.queue))
  setWhen(record, 'outcome', textOr(fields.outcome))
  setWhen(record, 'rating_delta', numberOr(fields.rating_delta))
  if (typeof fields.has_replay === 'boolean') record.has_replay = fields.has_replay
  setWhen(record, 'result', readOutcomeHolder(fields.result))
  if (typeof fields.spectator === 'boolean') record.spectator = fields.spectator
  setWhen(record, 'done', textOr(fields.done))
  return record
}

/** The games of a `stats.history` answer, and how many it listed (records that did not parse
 * included), which tells whether a further page may follow. */
export function readHistory(answer: unknown): { games: GameRecord[]; listed: number } {
  const games = fieldsOf(answer)?.games
  const listed = Array.isArray(games) ? Math.min(games.length, maxHistoryGames) : 0
  return { games: listOf(games, maxHistoryGames, readGameRecord), listed }
}

function readStanding(value: unknown): Standing | null {
  const fields = fieldsOf(value)
  const queue = textOr(fields?.queue)
  const rating = numberOr(fields?.rating)
  if (!fields || queue === null || rating === null) return null
  return {
    queue,
    rating,
    rank: wholeOr(fields.rank, 0) ?? 0,
    wins: wholeOr(fields.wins) ?? 0,
    losses: wholeOr(fields.losses) ?? 0,
    games: wholeOr(fields.games) ?? 0,
  }
}

/** The standings of a `stats.standings` answer. */
export function readStandings(answer: unknown): Standing[] {
  return listOf(fieldsOf(answer)?.standings, maxStandings, readStanding)
}

function readTopMap(value: unknown): TopMap | null {
  const fields = fieldsOf(value)
  const sha = textOr(fields?.map_sha256, 64)
  if (!fields || sha === null) return null
  return { map_sha256: sha, map_name: cutText(fields.map_name), games: wholeOr(fields.games) ?? 0, wins: wholeOr(fields.wins) ?? 0 }
}

/** A `stats.summary` answer, or null when it holds no totals. */
export function readStatsSummary(answer: unknown): StatsSummary | null {
  const fields = fieldsOf(answer)
  const games = wholeOr(fields?.games)
  const wins = wholeOr(fields?.wins)
  if (!fields || games === null || wins === null) return null
  return {
    games,
    wins,
    losses: wholeOr(fields.losses) ?? 0,
    draws: wholeOr(fields.draws) ?? 0,
    seconds: Math.max(0, numberOr(fields.seconds) ?? 0),
    maps: listOf(fields.maps, maxTopMaps, readTopMap),
  }
}

function readBoardRecord(value: unknown): LeaderboardRecord | null {
  const fields = fieldsOf(value)
  const userId = textOr(fields?.user_id, maxNameLength)
  const rating = numberOr(fields?.rating)
  if (!fields || userId === null || rating === null) return null
  const record: LeaderboardRecord = {
    user_id: userId,
    name: cutText(fields.name, maxNameLength),
    rating,
    games: wholeOr(fields.games) ?? 0,
    wins: wholeOr(fields.wins) ?? 0,
    losses: wholeOr(fields.losses) ?? 0,
  }
  setWhen(record, 'rank', wholeOr(fields.rank, 1))
  return record
}

/** A leaderboard page; a season that is not a whole number from 1 to `maxSeason` reads as 0
 * (none known). */
export function readLeaderboardPage(answer: unknown): LeaderboardPage {
  const fields = fieldsOf(answer)
  return {
    records: listOf(fields?.records, maxBoardRecords, readBoardRecord),
    me: listOf(fields?.me, maxBoardRecords, readBoardRecord),
    season: wholeOr(fields?.season, 1, maxSeason) ?? 0,
  }
}
