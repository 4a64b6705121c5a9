// Components of the shell mounted by a test file, and the page state they share.
import { afterEach, beforeEach } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { features } from '../../../shared/features'
import { i18n } from '../../../shared/locales'
import { useSocialStore } from '../../../play/social/socialStore'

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

/** What waits for the user: room invitations, incoming friend requests and unread messages of a friend. */
export function waiting(invites: number, incoming: number, unread: number): void {
  const social = useSocialStore()
  social.invites = Array.from({ length: invites }, (_, i) => ({ id: `i${i}`, roomId: `r${i}`, roomName: 'Room', from: 'Tanya', at: 0 }))
  social.friends = Array.from({ length: incoming }, (_, i) => ({ user: { id: `u${i}`, username: `Player${i}` }, state: 2 }))
  if (unread) social.friends.push({ user: { id: 'u9', username: 'Tanya' }, state: 0 })
  social.unread = unread ? { u9: unread } : {}
}
