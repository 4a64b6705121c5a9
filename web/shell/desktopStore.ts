import { defineStore } from 'pinia'
import { reactive, ref, toRefs, watch } from 'vue'
import { readJson, withDefaults, writeJson } from './storage'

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

export function loadDesktopPrefs(): DesktopPrefs {
  const prefs = withDefaults(readJson(desktopPrefsKey), defaultDesktopPrefs)
  if (!closeActions.includes(prefs.closeAction)) prefs.closeAction = defaultDesktopPrefs.closeAction
  return prefs
}

/** Desktop preferences (persisted) and the desktop shell's transient state. */
export const useDesktopStore = defineStore('desktop', () => {
  const prefs = reactive<DesktopPrefs>(loadDesktopPrefs())
  watch(prefs, () => writeJson(desktopPrefsKey, { ...prefs }), { deep: true })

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
