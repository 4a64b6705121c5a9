// Components of the game pages mounted by a test file, and the page state they share.
import { afterEach, beforeEach } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { forgetPlatform } from '../../../game/run/platform'
import { i18n } from '../../../shared/locales'

/** The list a test file pushes its mounted components to. Each test runs in English with empty
 * local storage and a new platform; after it the components are unmounted and the bridge object
 * is gone. */
export function mountedGameParts(): VueWrapper[] {
  const mounted: VueWrapper[] = []
  beforeEach(() => {
    i18n.global.locale.value = 'en'
    localStorage.clear()
    forgetPlatform()
  })
  afterEach(() => {
    for (const wrapper of mounted.splice(0)) wrapper.unmount()
    delete window.__QELM__
  })
  return mounted
}
