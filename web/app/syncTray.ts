// The tray menu's texts follow the user's state and the locale; its quit and search items
// come back to the page as `qelm://tray` events.
import { computed, watch } from 'vue'
import type { Router } from 'vue-router'
import { invokeCommand, listenEvent } from '../shared/bridge'
import type { TrayLabels } from '../shared/commands'
import { quitApp } from './closeFlow'
import { useDesktopStore } from '../shared/desktopStore'
import { productName } from './frameRules'
import { i18n, t } from '../shared/locales'
import { useGameStore } from '../game/gameStore'
import { useSessionStore } from '../net/sessionStore'
import { useMatchmakingStore } from '../play/match/matchmakingStore'
import { useRoomStore } from '../play/room/roomStore'

export const trayEvent = 'qelm://tray'

/** What the tray's texts depend on. */
export interface TrayState {
  signedIn: boolean
  username: string
  ready: boolean
  inGame: boolean
  ticket: string
  roomId: string
  queue: string
}

/** A search can start from the tray: signed in, ready to play, and not busy with a game, search or room. */
export function traySearchAvailable(state: TrayState): boolean {
  return state.signedIn && state.ready && !state.inGame && state.ticket === '' && state.roomId === ''
}

function stateTextKey(state: TrayState): string {
  if (state.inGame) return 'presence.in_game'
  if (state.ticket !== '') return 'desk.status.searching'
  if (state.roomId !== '') return 'presence.room'
  return 'presence.online'
}

/** The tray's texts in the current locale. */
export function trayLabels(state: TrayState): TrayLabels {
  return {
    status: state.signedIn ? `${state.username} · ${t(stateTextKey(state))}` : productName,
    open: t('desk.tray.open'),
    search: traySearchAvailable(state) ? t('desk.tray.search', { queue: state.queue }) : null,
    quit: t('desk.tray.quit'),
  }
}

export function syncTray(router: Router): void {
  const session = useSessionStore()
  const game = useGameStore()
  const desktop = useDesktopStore()
  const matchmaking = useMatchmakingStore()
  const room = useRoomStore()

  const state = computed<TrayState>(() => ({
    signedIn: session.signedIn,
    username: session.username,
    ready: game.resources.ready,
    inGame: desktop.inGame,
    ticket: matchmaking.ticket,
    roomId: room.roomId,
    queue: matchmaking.queue,
  }))
  // Compared as text: the labels are sent again only when one of them changes.
  const labels = computed(() => {
    void i18n.global.locale.value
    return JSON.stringify(trayLabels(state.value))
  })
  watch(
    labels,
    (text) => void invokeCommand('qelm_set_tray', { labels: JSON.parse(text) as TrayLabels }).catch(() => undefined),
    { immediate: true },
  )

  void listenEvent<unknown>(trayEvent, (choice) => {
    if (choice === 'quit') void quitApp()
    else if (choice === 'search' && traySearchAvailable(state.value)) {
      void invokeCommand('qelm_show').catch(() => undefined)
      desktop.pendingSearch = matchmaking.queue
      void router.push({ name: 'lobby' })
    }
  }).catch(() => undefined)
}
