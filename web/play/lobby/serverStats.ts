// The node's public statistics (`GET /qelm/stats`) with the server's announcement.

/** Local storage: the `updated_at` of the last dismissed announcement, as text. */
export const announcementSeenKey = 'qelm.announcement.seen'

export interface Announcement {
  text: string
  /** "warn" shows the warning style; any other value the normal one. */
  level: string
  /** Changes with each new announcement; dismissals are remembered by it. */
  updated_at: number
}

export interface ServerStats {
  online?: number
  in_game?: number
  registered?: number
  games_24h?: number
  announcement?: Announcement
}

const counts = ['online', 'in_game', 'registered', 'games_24h'] as const

function announcementFrom(value: unknown): Announcement | undefined {
  if (typeof value !== 'object' || value === null) return undefined
  const record = value as Record<string, unknown>
  if (typeof record.text !== 'string' || record.text === '') return undefined
  return {
    text: record.text,
    level: typeof record.level === 'string' ? record.level : '',
    updated_at: typeof record.updated_at === 'number' && Number.isFinite(record.updated_at) ? record.updated_at : 0,
  }
}

/** The answer's fields of their right kinds; anything else is left out. */
export function serverStatsFrom(answer: unknown): ServerStats {
  const stats: ServerStats = {}
  if (typeof answer !== 'object' || answer === null) return stats
  const record = answer as Record<string, unknown>
  for (const key of counts) {
    const value = record[key]
    if (typeof value === 'number' && Number.isFinite(value)) stats[key] = value
  }
  const announcement = announcementFrom(record.announcement)
  if (announcement) stats.announcement = announcement
  return stats
}
