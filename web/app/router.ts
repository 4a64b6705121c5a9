import { watch } from 'vue'
import { createRouter, createWebHistory, type Router } from 'vue-router'
import type { Pinia } from 'pinia'
import { isDesktop } from '../shared/bridge'
import { useDesktopStore } from '../shared/desktopStore'
import { createGuard } from './guard'
import { routes } from './routes'
import { scrollOnNavigation } from './scroll'
import { useSessionStore } from '../net/sessionStore'
import { gameActive, useGameStore } from '../game/gameStore'

export function createAppRouter(pinia: Pinia): Router {
  const router = createRouter({
    history: createWebHistory('/'),
    routes,
    scrollBehavior: scrollOnNavigation,
  })
  const session = useSessionStore(pinia)
  const desktop = useDesktopStore(pinia)
  router.beforeEach(
    createGuard({
      restore: () => session.restore(),
      signedIn: () => session.signedIn,
      desktop: isDesktop,
      gameActive: () => gameActive(useGameStore(pinia).phase),
      openSettings: (tab) => {
        desktop.settingsTab = tab
      },
      openRail: (chat, open) => desktop.openRail(chat, open),
    }),
  )
  // Signed out by the service (a revoked session, a banned or deleted account): a page that
  // needs an account goes where the guard sends a signed-out visit.
  watch(
    () => session.signedIn,
    (signedIn, before) => {
      const here = router.currentRoute.value
      if (before && !signedIn && here.meta.auth) void router.replace({ name: 'login', query: { next: here.fullPath } })
    },
  )
  return router
}
