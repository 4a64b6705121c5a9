// How the desktop window maps the web routes onto its frame.
import type { LocationQuery } from 'vue-router'

export type DeskTab = 'play' | 'solo' | 'library' | 'stats'

export type DeskRedirect =
  | { kind: 'go'; name: string }
  | { kind: 'settings' }
  | { kind: 'rail'; chat: string }
  | null

export function deskRedirect(name: string | null | undefined, query: LocationQuery = {}): DeskRedirect {
  switch (name) {
    case 'quick':
      return { kind: 'go', name: 'lobby' }
    case 'campaign':
    case 'lan':
      return { kind: 'go', name: 'solo' }
    case 'settings':
      return { kind: 'settings' }
    case 'friends': {
      const chat = query.chat
      return { kind: 'rail', chat: typeof chat === 'string' ? chat : '' }
    }
    default:
      return null
  }
}

export function deskTab(name: string | null | undefined): DeskTab | null {
  switch (name) {
    case 'lobby':
    case 'room':
      return 'play'
    case 'solo':
      return 'solo'
    case 'maps':
    case 'replays':
      return 'library'
    case 'stats':
    case 'stats-user':
    case 'leaderboard':
      return 'stats'
    default:
      return null
  }
}

const bareRoutes = new Set(['login', 'register', 'forgot', 'reset', 'oauth', 'not-found'])

/** Pages shown without the desktop frame. */
export function isBareRoute(name: string | null | undefined): boolean {
  return !name || bareRoutes.has(name)
}
