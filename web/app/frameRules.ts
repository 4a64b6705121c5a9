export const productName = 'QELM80Z'

/** The document title: headline in brackets, else the waiting count, then the page title. */
export function pageTitle(routeTitle: string | null, headline: string, waiting: number): string {
  const base = routeTitle ? `${routeTitle} · ${productName}` : productName
  if (headline) return `【${headline}】${base}`
  if (waiting > 0) return `(${waiting}) ${base}`
  return base
}

export type Cover = 'update' | 'game' | 'result' | null

export interface CoverInputs {
  outdated: boolean
  allowedBuilds: readonly string[]
  engineBuild: string
  tab: string | null
  gameActive: boolean
  gamePhase: string
  lastGameResult: boolean
}

/** The one cover the desktop shell shows over the page, by priority. */
export function activeCover(input: CoverInputs): Cover {
  const buildRefused =
    input.allowedBuilds.length > 0 && input.engineBuild !== '' && !input.allowedBuilds.includes(input.engineBuild)
  if ((input.outdated || buildRefused) && input.tab !== 'solo') return 'update'
  if (input.gameActive && input.tab === 'play') return 'game'
  if (input.lastGameResult && !input.gameActive && input.gamePhase !== 'error') return 'result'
  return null
}

export type PresenceState = 'online' | 'room' | 'in_game'

/** What the user's presence says: in game while their room plays, in a room, else online. */
export function presenceState(roomId: string, roomPhase: string): PresenceState {
  if (!roomId) return 'online'
  return roomPhase === 'playing' || roomPhase === 'connecting' ? 'in_game' : 'room'
}
