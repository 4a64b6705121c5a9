// What the player card shows of a player's record: the standings per queue and the totals.
import type { Session } from '@heroiclabs/nakama-js'
import type { Standing, StatsSummary } from '../../account/stats/records'
import { rpcApi } from '../../net/rpc'
import { readStandings as readStandingsAnswer, readStatsSummary } from '../../account/stats/recordReaders'

export type { Standing, StatsSummary }

/** A player's standings; a failed call gives none. */
export async function readStandings(session: Session, userId: string): Promise<Standing[]> {
  try {
    return readStandingsAnswer(await rpcApi.standings(session, userId))
  } catch {
    return []
  }
}

/** A player's totals; a failed call gives null. */
export async function readSummary(session: Session, userId: string): Promise<StatsSummary | null> {
  try {
    return readStatsSummary(await rpcApi.summary(session, userId))
  } catch {
    return null
  }
}
