import { defineStore } from 'pinia'
import { ref, toRefs } from 'vue'
import { readJson, usePrefs, withDefaults } from './storage'

export type CloseAction = 'ask' | 'tray' | 'quit'
export type SettingsTab = '' | 'game' | 'alerts' | 'client' | 'account' | 'advanced'
export type RailTab = 'friends' | 'chat'

export interface DesktopPrefs {
  closeAction: CloseAction
  hideOnPlay: boolean
  quietInGame: boolean
  notifications: boolean
  setupSkipped: boolean
  friendsOpen: boolean
}

export const desktopPrefsKey = 'qelm.desktop'

export const defaultDesktopPrefs: DesktopPrefs = {
  closeAction: 'ask',
  hideOnPlay: true,
  quietInGame: true,
  notifications: true,
  setupSkipped: false,
  friendsOpen: false,
}

const closeActions: readonly CloseAction[] = ['ask', 'tray', 'quit']

/** The stored preferences over the defaults, each of its right type. */
export function desktopPrefsFrom(stored: unknown): DesktopPrefs {
  const prefs = withDefaults(stored, defaultDesktopPrefs)
  if (!closeActions.includes(prefs.closeAction)) prefs.closeAction = defaultDesktopPrefs.closeAction
  return prefs
}

export function loadDesktopPrefs(): DesktopPrefs {
  return desktopPrefsFrom(readJson(desktopPrefsKey))
}

/** Desktop preferences (persisted) and the desktop shell's transient state. */
export const useDesktopStore = defineStore('desktop', () => {
  const prefs = usePrefs(desktopPrefsKey, desktopPrefsFrom).value

  const settingsTab = ref<SettingsTab>('')
  const closePrompt = ref(false)
  const inGame = ref(false)
  const gameSince = ref(0)
  const railTab = ref<RailTab>('friends')
  const chatWith = ref('')
  const pendingSearch = ref('')

  function openRail(chat = '', open = false): void {
    railTab.value = 'friends'
    chatWith.value = chat
    if (open) prefs.friendsOpen = true
  }

  return {
    ...toRefs(prefs),
    settingsTab,
    closePrompt,
    inGame,
    gameSince,
    railTab,
    chatWith,
    pendingSearch,
    openRail,
  }
})
