// The notice that signing out everywhere reached only this device. It is kept in session
// storage across the full page load that follows the sign-out, and shown once on the sign-in
// page.
import { t } from '../../shared/locales'
import { useToastStore } from '../../shared/toastStore'
import { readText, removeKey, writeText } from '../../net/webStorage'

export const signOutNoticeKey = 'qelm.signOutNotice'

export function keepSignOutNotice(): void {
  writeText('session', signOutNoticeKey, '1')
}

/** Shows the kept notice as an error toast and forgets it. */
export function showSignOutNotice(): void {
  if (readText('session', signOutNoticeKey) === null) return
  removeKey('session', signOutNoticeKey)
  useToastStore().show(t('settings.logoutAllIncomplete'), 'error')
}
