// A fresh desktop page for a test: no stored preferences, a new store registry, English texts,
// no engine platform made yet, and a native bridge answering from a table.
import { createPinia, setActivePinia } from 'pinia'
import { forgetPlatform } from '../../../game/run/platform'
import { i18n } from '../../../shared/locales'
import { installEngineBridge, type CommandAnswer, type EngineBridge } from './engineBridge'

export function freshDesktopPage(answers: Record<string, CommandAnswer> = {}): EngineBridge {
  localStorage.clear()
  forgetPlatform()
  setActivePinia(createPinia())
  i18n.global.locale.value = 'en'
  return installEngineBridge(answers)
}
