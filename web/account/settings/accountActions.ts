// The account changes of the settings. Each one marks the section busy, runs the change, reloads
// the account and says "Saved"; a failure of the change (an input refused before anything is
// sent, or the service's answer) is shown as the error toast of its code, while a failed reload
// after an accepted change is no failure. Busy ends in every case.
import { ref } from 'vue'
import { t } from '../../shared/locales'
import { gameClient } from '../../net/endpoint'
import { codeError, codeOf, type ErrorCode } from '../../net/errors'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { useConfirmStore } from '../../shared/confirmStore'
import { isValidEmail, isValidPassword, isValidUsername } from '../rules'
import { keepSignOutNotice } from './signOutNotice'

export interface PasswordChange {
  current: string
  password: string
  repeated: string
}

export interface EmailLink {
  email: string
  password: string
}

/** A GitHub identity is linked as a custom id with this prefix. */
export const githubIdPrefix = 'gh:'

/** The service refuses a wrong current password as wrong credentials. */
const passwordChangeCode = (code: ErrorCode): ErrorCode => (code === 'invalid_credentials' ? 'wrong_current_password' : code)

export function useAccountActions(load: (path: string) => void = (path) => window.location.assign(path)) {
  const session = useSessionStore()
  const toast = useToastStore()
  const confirm = useConfirmStore()
  const busy = ref(false)

  /** Runs one change; true when it succeeded. */
  async function change(action: () => Promise<unknown>, shownAs: (code: ErrorCode) => ErrorCode = (code) => code): Promise<boolean> {
    if (busy.value) return false
    busy.value = true
    try {
      await action()
      // The change's own answer decides what the user is told: a reload that fails afterwards
      // only leaves the shown account as it was until the next one.
      await session.refreshAccount().catch(() => undefined)
      toast.show(t('settings.saved'), 'success')
      return true
    } catch (error) {
      toast.show(t(`errors.${shownAs(await codeOf(error))}`), 'error')
      return false
    } finally {
      busy.value = false
    }
  }

  /** The name is taken exactly as typed. */
  function rename(name: string): Promise<boolean> {
    return change(async () => {
      if (!isValidUsername(name)) throw codeError('invalid_username')
      await gameClient.updateAccount(await session.current(), { username: name })
    })
  }

  function changePassword(form: PasswordChange): Promise<boolean> {
    return change(async () => {
      if (!isValidPassword(form.password)) throw codeError('invalid_password')
      if (form.password !== form.repeated) throw codeError('password_mismatch')
      await rpcApi.changePassword(await session.current(), form.current, form.password)
    }, passwordChangeCode)
  }

  /** The address must match as typed; it is sent trimmed and in lower case. */
  function linkEmail(form: EmailLink): Promise<boolean> {
    return change(async () => {
      if (!isValidEmail(form.email)) throw codeError('invalid_email')
      if (!isValidPassword(form.password)) throw codeError('invalid_password')
      await gameClient.linkEmail(await session.current(), { email: form.email.trim().toLowerCase(), password: form.password })
    })
  }

  function unlinkGithub(): Promise<boolean> {
    return change(async () => {
      await gameClient.unlinkCustom(await session.current(), { id: session.account?.custom_id ?? '' })
    })
  }

  /** After confirmation: the service ends every session, this one signs out without a logout
   * call of its own, and the page loads afresh at the sign-in page. When the service could not
   * be told, the sign-in page says that other devices may still be signed in. */
  async function signOutEverywhere(): Promise<void> {
    const yes = await confirm.ask({
      title: t('settings.logoutAllTitle'),
      body: t('settings.logoutAllBody'),
      action: t('settings.logoutAll'),
      danger: true,
    })
    if (!yes || busy.value) return
    busy.value = true
    try {
      let reached = true
      try {
        await rpcApi.logoutAll(await session.current())
      } catch {
        reached = false
      }
      await session.signOut(true)
      if (!reached) keepSignOutNotice()
      load('/login')
    } finally {
      busy.value = false
    }
  }

  return { busy, rename, changePassword, linkEmail, unlinkGithub, signOutEverywhere }
}
