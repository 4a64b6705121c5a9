import { defineStore } from 'pinia'
import { ref, toRefs } from 'vue'
import { invokeCommand, isDesktop } from './bridge'
import { playChime } from './chime'
import { useDesktopStore } from './desktopStore'
import { readJson, usePrefs, withDefaults } from './storage'

export interface AlertPrefs {
  sound: boolean
  desktop: boolean
}

export const alertPrefsKey = 'qelm.alerts'
export const defaultAlertPrefs: AlertPrefs = { sound: true, desktop: false }

function notificationsGranted(): boolean {
  return typeof Notification !== 'undefined' && Notification.permission === 'granted'
}

/** The stored preferences over the defaults; browser notifications only while allowed. */
export function alertPrefsFrom(stored: unknown): AlertPrefs {
  const prefs = withDefaults(stored, defaultAlertPrefs)
  prefs.desktop = prefs.desktop && notificationsGranted()
  return prefs
}

export function loadAlertPrefs(): AlertPrefs {
  return alertPrefsFrom(readJson(alertPrefsKey))
}

/** The alert sound, desktop notifications and window attention. */
export const useAttentionStore = defineStore('attention', () => {
  const prefs = usePrefs(alertPrefsKey, alertPrefsFrom).value
  const headline = ref('')

  function chime(): void {
    if (prefs.sound) playChime()
  }

  function alert(title: string, body = '', urgent = false): void {
    if (isDesktop()) {
      const unfocused = !document.hasFocus()
      if (urgent || unfocused) chime()
      const desktop = useDesktopStore()
      if (!unfocused || (desktop.quietInGame && desktop.inGame)) return
      void invokeCommand('qelm_attention', { urgent: false }).catch(() => undefined)
      if (desktop.notifications) {
        void invokeCommand('qelm_notify', { title, body }).catch(() => undefined)
      }
      return
    }
    const hidden = document.visibilityState === 'hidden'
    if (urgent || hidden) chime()
    if (!hidden) return
    headline.value = title
    if (prefs.desktop && notificationsGranted()) {
      try {
        new Notification(title, { body })
      } catch {
        // Some browsers only allow notifications from a service worker.
      }
    }
  }

  function raise(): void {
    if (!isDesktop()) return
    void invokeCommand('qelm_attention', { urgent: true }).catch(() => undefined)
  }

  async function setDesktop(on: boolean): Promise<void> {
    if (!on || typeof Notification === 'undefined') {
      prefs.desktop = false
      return
    }
    const permission = await Notification.requestPermission().catch(() => 'denied' as NotificationPermission)
    prefs.desktop = permission === 'granted'
  }

  if (typeof document !== 'undefined' && !isDesktop()) {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') headline.value = ''
    })
  }

  return { ...toRefs(prefs), headline, chime, alert, raise, setDesktop }
})
