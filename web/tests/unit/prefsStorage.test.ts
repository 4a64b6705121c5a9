import { describe, expect, it, beforeEach } from 'vitest'
import { nextTick } from 'vue'
import { desktopPrefsFrom, defaultDesktopPrefs, desktopPrefsKey } from '../../shared/desktopStore'
import { usePrefs } from '../../shared/storage'

describe('stored preferences', () => {
  beforeEach(() => localStorage.clear())

  it.each([
    ['nothing stored', null, defaultDesktopPrefs],
    ['text that is no JSON', '{not json', defaultDesktopPrefs],
    ['an array', '[1,2]', defaultDesktopPrefs],
    ['fields of the wrong type and an unknown close action',
     '{"hideOnPlay":"no","closeAction":"explode","friendsOpen":true,"extra":1}',
     { ...defaultDesktopPrefs, friendsOpen: true }],
  ])('%s reads as the defaults merged with what is valid', (_what, stored, expected) => {
    if (stored !== null) localStorage.setItem(desktopPrefsKey, stored)
    expect(usePrefs(desktopPrefsKey, desktopPrefsFrom).value).toEqual(expected)
  })

  it('writes every change back, and nothing before the first change', async () => {
    const prefs = usePrefs(desktopPrefsKey, desktopPrefsFrom)
    await nextTick()
    expect(localStorage.getItem(desktopPrefsKey)).toBeNull()
    prefs.value.closeAction = 'tray'
    await nextTick()
    expect(JSON.parse(localStorage.getItem(desktopPrefsKey) ?? 'null')).toEqual({ ...defaultDesktopPrefs, closeAction: 'tray' })
  })
})
