// Paging through a player's history. The service's cursor is a start time: the next page holds
// the games that started strictly before it. Games without a start time cannot move the cursor,
// so it comes from the last game that has one; games already shown are dropped, and a page that
// adds nothing new ends the list (else a page of undated games would be offered forever).

import type { GameRecord } from './records'

export const historyPageSize = 20

/** The `before` of the page after these games: the start of the last game that has one, in
 * milliseconds, or 0 when none has. */
export function historyCursor(games: readonly GameRecord[]): number {
  for (let i = games.length - 1; i >= 0; i--) {
    const started = games[i]!.started_at
    const ms = started ? Date.parse(started) : Number.NaN
    if (!Number.isNaN(ms)) return ms
  }
  return 0
}

export interface HistoryPage {
  /** The list with the page's new games appended. */
  games: GameRecord[]
  /** Games of the page that were not shown yet. */
  added: GameRecord[]
  /** No further page is to be offered. */
  complete: boolean
}

/** Appends a page's answer to the games shown so far; `listed` is how many games the answer
 * listed, records that did not parse included. */
export function appendPage(shown: readonly GameRecord[], answer: readonly GameRecord[], pageSize = historyPageSize, listed = answer.length): HistoryPage {
  const seen = new Set(shown.map((game) => game.game_id))
  const added: GameRecord[] = []
  for (const game of answer) {
    if (seen.has(game.game_id)) continue
    seen.add(game.game_id)
    added.push(game)
  }
  const games = [...shown, ...added]
  // A cursor that stays where it was would ask for the same page again.
  const cursor = historyCursor(games)
  const stuck = cursor === 0 || (shown.length > 0 && cursor === historyCursor(shown))
  const complete = listed < pageSize || added.length === 0 || stuck
  return { games, added, complete }
}
