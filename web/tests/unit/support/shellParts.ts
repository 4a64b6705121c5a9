// Components of the shell mounted by a test file, and the page state they share.
import { afterEach, beforeEach } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { features } from '../../../shell/features'
import { i18n } from '../../../locales'

/** The list a test file pushes its mounted components to. Each test runs in English; after it
 * the components are unmounted, the bridge object is gone and the stand-in features are back. */
export function mountedShellParts(): VueWrapper[] {
  const initial = { ...features }
  const mounted: VueWrapper[] = []
  beforeEach(() => {
    i18n.global.locale.value = 'en'
  })
  afterEach(() => {
    for (const wrapper of mounted.splice(0)) wrapper.unmount()
    delete window.__QELM__
    Object.assign(features, initial)
  })
  return mounted
}
