// The lobby page's timers: the room list is refreshed every 5 s, or every 2 min while the live
// stream keeps it current, and not while the page is hidden (it refreshes at once on coming
// back); the statistics every 30 s.
import { computed, onScopeDispose, watch } from 'vue'
import { useDocumentVisibility } from '@vueuse/core'

export const refreshMs = 5000
export const watchedRefreshMs = 120000
export const statsMs = 30000

export interface Pollable {
  readonly watching: boolean
  refresh(): Promise<void>
  loadStats(): Promise<void>
}

export function useLobbyPolling(lobby: Pollable): void {
  const visibility = useDocumentVisibility()
  const period = computed(() => (lobby.watching ? watchedRefreshMs : refreshMs))
  let refreshTimer: ReturnType<typeof setInterval> | undefined

  function arm(): void {
    clearInterval(refreshTimer)
    refreshTimer = visibility.value === 'hidden' ? undefined : setInterval(() => void lobby.refresh(), period.value)
  }

  watch(period, arm)
  watch(visibility, (now) => {
    if (now === 'visible') void lobby.refresh()
    arm()
  })
  arm()
  const statsTimer = setInterval(() => void lobby.loadStats(), statsMs)

  onScopeDispose(() => {
    clearInterval(refreshTimer)
    clearInterval(statsTimer)
  })
}
