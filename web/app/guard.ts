import type { RouteLocationNormalized, RouteLocationRaw } from 'vue-router'
import { deskRedirect } from './deskRoutes'

export interface GuardDeps {
  /** Restores the stored sign-in; answers whether the user is signed in. */
  restore: () => Promise<boolean>
  signedIn: () => boolean
  desktop: () => boolean
  /** A game is starting or running (the browser build refuses navigation then). */
  gameActive: () => boolean
  openSettings: (tab: 'account' | 'client') => void
  openRail: (chat: string, open: boolean) => void
}

export type GuardResult = true | false | RouteLocationRaw

/** The guard run before every navigation; the first navigation starts the one restore. */
export function createGuard(deps: GuardDeps) {
  let restoring: Promise<boolean> | null = null

  function restoreOnce(): Promise<boolean> {
    restoring ??= deps.restore().catch(() => false)
    return restoring
  }

  return async function guard(to: RouteLocationNormalized, from: RouteLocationNormalized): Promise<GuardResult> {
    const restored = restoreOnce()
    if (!to.meta.instant) await restored
    // A failed restore counts as signed out; the session store says who is signed in now.
    const signedIn = () => deps.signedIn()
    const firstNavigation = from.matched.length === 0

    if (!deps.desktop()) {
      if (deps.gameActive()) return false
      if (to.meta.desktop) return { name: 'not-found', params: { pathMatch: to.path.slice(1).split('/') } }
    } else {
      if (to.name === 'home') {
        await restored
        return { name: signedIn() ? 'lobby' : 'login' }
      }
      const redirect = deskRedirect(typeof to.name === 'string' ? to.name : null, to.query)
      if (redirect?.kind === 'go') return { name: redirect.name }
      if (redirect?.kind === 'settings' || redirect?.kind === 'rail') {
        if (redirect.kind === 'settings') {
          await restored
          deps.openSettings(signedIn() ? 'account' : 'client')
        } else {
          deps.openRail(redirect.chat, from.name === 'room')
        }
        // Staying put on the very first navigation would leave an empty window.
        return firstNavigation ? { name: 'home' } : false
      }
    }

    if (to.meta.auth && !signedIn()) return { name: 'login', query: { next: to.fullPath } }
    if (to.meta.guestOnly && signedIn()) return { name: 'lobby' }
    return true
  }
}
