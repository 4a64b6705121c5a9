// What the player card shows of a player's record: the standings per queue and the totals.
import type { Session } from '@heroiclabs/nakama-js'
import type { Standing, StatsSummary } from '../../account/stats/records'
import { rpcApi } from '../../net/rpc'

export type { Standing, StatsSummary }

function isStanding(value: unknown): value is Standing {
  const record = value as Partial<Standing> | null
  return typeof record?.queue === 'string' && typeof record.rating === 'number' && typeof record.rank === 'number'
}

/** A player's standings; a failed call gives none. */
export async function readStandings(session: Session, userId: string): Promise<Standing[]> {
  try {
    const answer = await rpcApi.standings(session, userId)
    return Array.isArray(answer?.standings) ? (answer.standings as unknown[]).filter(isStanding) : []
  } catch {
    return []
  }
}

/** A player's totals; a failed call gives null. */
export async function readSummary(session: Session, userId: string): Promise<StatsSummary | null> {
  try {
    const answer = (await rpcApi.summary(session, userId)) as Partial<StatsSummary> | undefined
    return typeof answer?.games === 'number' && typeof answer.wins === 'number' ? (answer as StatsSummary) : null
  } catch {
    return null
  }
}
