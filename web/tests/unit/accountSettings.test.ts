// The account section of the settings: what each change checks before anything is sent, what it
// sends, how the service's refusals read, and the two ways of signing out.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter, RouterView, type Router } from 'vue-router'
import type { Session } from '@heroiclabs/nakama-js'
import AccountSettings from '../../pages/settings/AccountSettings.vue'
import AuthView from '../../pages/AuthView.vue'
import SettingsDialog from '../../app/SettingsDialog.vue'
import { useAccountActions } from '../../account/settings/accountActions'
import { signOutNoticeKey } from '../../account/settings/signOutNotice'
import { gameClient, resetServerEndpoint } from '../../net/endpoint'
import { useSessionStore, type Account } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { useConfirmStore } from '../../shared/confirmStore'
import { useDesktopStore } from '../../shared/desktopStore'
import { useMatchmakingStore } from '../../play/match/matchmakingStore'
import { useRoomStore } from '../../play/room/roomStore'
import { i18n } from '../../shared/locales'
import { FakeBroadcastChannel } from './support/fakes'

const Blank = defineComponent({ render: () => h('div') })
const fakeSession = { user_id: 'u1', username: 'alice', token: 't' } as Session

const withEmail: Account = { user: { id: 'u1', username: 'alice' }, email: 'alice@example.com', devices: [] }
const guestAccount: Account = { user: { id: 'u1', username: 'alice' }, devices: [{ id: 'device-1' }] }

/** A refusal of the service, as the client library throws it. */
const refusal = (status: number, message: string, code = 3) => new Response(JSON.stringify({ code, message, details: [] }), { status })

let session: ReturnType<typeof useSessionStore>
/** The account the service answers on the next reload. */
let stored: Account
const mounted: VueWrapper[] = []

function desktopWindow(): void {
  window.__QELM__ = { invoke: async () => null, listen: async () => () => undefined }
}

function useAccount(account: Account): void {
  stored = structuredClone(account)
  session.session = fakeSession
  session.account = structuredClone(account)
}

async function openSection(path = '/lobby'): Promise<{ wrapper: VueWrapper; router: Router }> {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/lobby', name: 'lobby', component: AccountSettings },
      { path: '/login', name: 'login', component: Blank },
    ],
  })
  await router.push(path)
  const App = defineComponent({ render: () => h(RouterView) })
  const wrapper = mount(App, { attachTo: document.body, global: { plugins: [router, i18n] } })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, router }
}

const toasts = (kind: 'error' | 'success') =>
  useToastStore()
    .toasts.filter((toast) => toast.kind === kind)
    .map((toast) => toast.text)

const button = (wrapper: VueWrapper, text: string) => wrapper.findAll('button').find((b) => b.text() === text)!

async function submit(wrapper: VueWrapper, selector: string): Promise<void> {
  await wrapper.find(selector).trigger('submit')
  await flushPromises()
}

async function answerConfirm(yes: boolean): Promise<void> {
  await flushPromises()
  useConfirmStore().pending!.answer(yes)
  await flushPromises()
}

beforeEach(() => {
  setActivePinia(createPinia())
  vi.stubGlobal('BroadcastChannel', FakeBroadcastChannel)
  i18n.global.locale.value = 'en'
  resetServerEndpoint()
  sessionStorage.clear()
  session = useSessionStore()
  vi.spyOn(session, 'current').mockResolvedValue(fakeSession)
  vi.spyOn(session, 'refreshAccount').mockImplementation(async () => {
    session.account = structuredClone(stored)
  })
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  delete window.__QELM__
  FakeBroadcastChannel.open.clear()
  vi.unstubAllGlobals()
})

describe('the settings dialog', () => {
  it('shows the account section on its account tab', async () => {
    desktopWindow()
    useAccount(withEmail)
    useDesktopStore().settingsTab = 'account'
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: Blank }] })
    const wrapper = mount(SettingsDialog, { attachTo: document.body, global: { plugins: [router, i18n] } })
    mounted.push(wrapper)
    await flushPromises()
    expect(wrapper.find('.settings-tab.on').text()).toBe('Account')
    expect(wrapper.find('.account-settings h3').text()).toBe('Account')
    expect(wrapper.find('.account-signout').exists()).toBe(true)
  })
})

describe('rename', () => {
  it('keeps the button disabled for the current name and while busy', async () => {
    useAccount(withEmail)
    const { wrapper } = await openSection()
    const input = wrapper.find('#account-username')
    expect((input.element as HTMLInputElement).value).toBe('alice')
    expect(button(wrapper, 'Change name').attributes('disabled')).toBeDefined()
    await input.setValue('bob')
    expect(button(wrapper, 'Change name').attributes('disabled')).toBeUndefined()
    await input.setValue('alice')
    expect(button(wrapper, 'Change name').attributes('disabled')).toBeDefined()
  })

  it.each([
    // typed, service answer -> error toast
    ['bob ', 'none', null, 'Invalid username'],
    ['名字', 'none', null, 'Invalid username'],
    ['a'.repeat(25), 'none', null, 'Invalid username'],
    ['Bob', '409', refusal(409, 'name_unavailable', 6), 'That username is taken'],
    ['Bob', '429', refusal(429, 'Too many requests.', 8), 'Too many attempts; try again later'],
    ['Bob', 'offline', new TypeError('Failed to fetch'), 'Network error'],
  ])('refuses %j (service: %s) with %j and keeps the field', async (typed, _label, answer, text) => {
    useAccount(withEmail)
    const update = vi.spyOn(gameClient, 'updateAccount').mockImplementation(async () => {
      throw answer
    })
    const { wrapper } = await openSection()
    await wrapper.find('#account-username').setValue(typed)
    await submit(wrapper, '.account-rename')
    expect(toasts('error')).toEqual([text])
    expect(update).toHaveBeenCalledTimes(answer === null ? 0 : 1)
    expect((wrapper.find('#account-username').element as HTMLInputElement).value).toBe(typed)
    expect(button(wrapper, 'Change name').attributes('disabled')).toBeUndefined()
  })

  it('sends the name as typed, reloads the account and turns the button off again', async () => {
    useAccount(withEmail)
    const update = vi.spyOn(gameClient, 'updateAccount').mockImplementation(async () => {
      stored.user!.username = 'Bob_2'
      return true
    })
    const { wrapper } = await openSection()
    await wrapper.find('#account-username').setValue('Bob_2')
    await submit(wrapper, '.account-rename')
    expect(update.mock.calls).toEqual([[fakeSession, { username: 'Bob_2' }]])
    expect(session.username).toBe('Bob_2')
    expect(toasts('success')).toEqual(['Saved'])
    expect(button(wrapper, 'Change name').attributes('disabled')).toBeDefined()
  })
})

describe('password change', () => {
  const fields = { '#account-current': 'oldpassword', '#account-new': 'newpassword', '#account-repeated': 'newpassword' }

  async function fill(wrapper: VueWrapper, values: Record<string, string>): Promise<void> {
    for (const [selector, value] of Object.entries(values)) await wrapper.find(selector).setValue(value)
  }

  it.each([
    // fields, service answer -> error toast, sent
    [{ '#account-new': '1234567', '#account-repeated': '1234567' }, 'none', null, 'Passwords need at least 8 characters', false],
    [{ '#account-repeated': 'newpassworx' }, 'none', null, 'The new passwords do not match', false],
    [{}, '400 invalid_credentials', refusal(400, 'invalid_credentials'), 'The current password is incorrect', true],
    [{}, '503', refusal(503, 'Service Unavailable', 14), 'Service unavailable', true],
  ])('with %j and the answer %s shows %j and keeps every field', async (changed, _label, answer, text, sent) => {
    useAccount(withEmail)
    const rpc = vi.spyOn(gameClient, 'rpc').mockImplementation(async () => {
      throw answer
    })
    const { wrapper } = await openSection()
    const typed = { ...fields, ...changed }
    await fill(wrapper, typed)
    await submit(wrapper, '.account-password form')
    expect(toasts('error')).toEqual([text])
    expect(rpc).toHaveBeenCalledTimes(sent ? 1 : 0)
    for (const [selector, value] of Object.entries(typed)) expect((wrapper.find(selector).element as HTMLInputElement).value).toBe(value)
  })

  it('sends the current and new password, then empties the three fields', async () => {
    useAccount(withEmail)
    const rpc = vi.spyOn(gameClient, 'rpc').mockResolvedValue({ id: 'account.change_password' })
    const { wrapper } = await openSection()
    await fill(wrapper, fields)
    await submit(wrapper, '.account-password form')
    expect(rpc.mock.calls).toEqual([[fakeSession, 'account.change_password', { current: 'oldpassword', password: 'newpassword' }]])
    expect(toasts('success')).toEqual(['Saved'])
    for (const selector of Object.keys(fields)) expect((wrapper.find(selector).element as HTMLInputElement).value).toBe('')
  })
})

describe('a change the service accepted', () => {
  it.each([
    ['a rename', '.account-rename', { '#account-username': 'Bob_2' }],
    ['a password change', '.account-password form', { '#account-current': 'oldpassword', '#account-new': 'newpassword', '#account-repeated': 'newpassword' }],
  ])('%s says "Saved" when only the reload of the account fails afterwards', async (_name, form, typed) => {
    useAccount(withEmail)
    vi.spyOn(gameClient, 'updateAccount').mockResolvedValue(true)
    vi.spyOn(gameClient, 'rpc').mockResolvedValue({ id: 'account.change_password' })
    vi.mocked(session.refreshAccount).mockRejectedValue(new TypeError('Failed to fetch'))
    const { wrapper } = await openSection()
    for (const [selector, value] of Object.entries(typed)) await wrapper.find(selector).setValue(value)
    await submit(wrapper, form)
    expect([toasts('success'), toasts('error')]).toEqual([['Saved'], []])
    if (form !== '.account-rename') for (const selector of Object.keys(typed)) expect((wrapper.find(selector).element as HTMLInputElement).value).toBe('')
  })
})

describe('linking an e-mail', () => {
  it('shows a guest the note and the link form, and after linking the password disclosure', async () => {
    useAccount(guestAccount)
    const link = vi.spyOn(gameClient, 'linkEmail').mockImplementation(async (_s, request) => {
      stored.email = request.email
      return true
    })
    const { wrapper } = await openSection()
    expect(wrapper.find('.account-guest').text()).toBe('Guests cannot play ranked; link an email to keep this account')
    expect(wrapper.find('.account-password').exists()).toBe(false)
    await wrapper.find('#account-link-email').setValue('Kim.Lee@Example.COM')
    await wrapper.find('#account-link-password').setValue('password1')
    await submit(wrapper, '.account-link')
    expect(link.mock.calls).toEqual([[fakeSession, { email: 'kim.lee@example.com', password: 'password1' }]])
    expect(toasts('success')).toEqual(['Saved'])
    expect(wrapper.find('.account-guest').exists()).toBe(false)
    expect(wrapper.find('.account-link').exists()).toBe(false)
    expect(wrapper.find('.account-password summary').text()).toBe('Change password')
    expect(wrapper.find('.account-email .set-value').text()).toBe('kim.lee@example.com')
  })

  it.each([
    // address, password, service answer -> error toast
    [' kim@example.com', 'password1', 'none', null, 'Invalid email'],
    ['kim@example', 'password1', 'none', null, 'Invalid email'],
    ['kim@example.com', '1234567', 'none', null, 'Passwords need at least 8 characters'],
    ['kim@example.com', 'password1', '409', refusal(409, 'email_taken', 6), 'That email is registered'],
  ])('refuses %j with the password %j (service: %s) as %j', async (email, password, _label, answer, text) => {
    useAccount(guestAccount)
    const link = vi.spyOn(gameClient, 'linkEmail').mockImplementation(async () => {
      throw answer
    })
    // The address is checked as typed; an e-mail input may trim it, so the action is called directly.
    const { linkEmail } = useAccountActions()
    expect(await linkEmail({ email, password })).toBe(false)
    expect(toasts('error')).toEqual([text])
    expect(link).toHaveBeenCalledTimes(answer === null ? 0 : 1)
  })
})

describe('outside identities', () => {
  it('shows a linked GitHub identity with an unlink button that sends the custom id', async () => {
    desktopWindow()
    useAccount({ ...withEmail, custom_id: 'gh:4711' })
    const unlink = vi.spyOn(gameClient, 'unlinkCustom').mockImplementation(async () => {
      delete stored.custom_id
      return true
    })
    const { wrapper } = await openSection()
    expect(wrapper.find('.account-github').text()).toContain('GitHub · Linked')
    await button(wrapper, 'Unlink').trigger('click')
    await flushPromises()
    expect(unlink.mock.calls).toEqual([[fakeSession, { id: 'gh:4711' }]])
    expect(toasts('success')).toEqual(['Saved'])
    expect(wrapper.find('.account-github').exists()).toBe(false)
  })

  it('shows a refused unlink as the error of its code', async () => {
    desktopWindow()
    useAccount({ user: { id: 'u1', username: 'alice' }, custom_id: 'gh:4711', devices: [] })
    vi.spyOn(gameClient, 'unlinkCustom').mockRejectedValue(refusal(403, 'Cannot unlink last account identifier.', 7))
    const { wrapper } = await openSection()
    await button(wrapper, 'Unlink').trigger('click')
    await flushPromises()
    expect(toasts('error')).toEqual(['Request failed'])
    expect(wrapper.find('.account-github').text()).toContain('GitHub · Linked')
  })

  it.each([
    // desktop, account -> GitHub row, Google row
    [true, { ...withEmail, custom_id: 'other-id' }, null, false],
    [false, withEmail, 'GitHub · —Link', false],
    [true, { ...withEmail, user: { id: 'u1', username: 'alice', google_id: 'g-1' } }, null, true],
  ])('desktop %s, account %j: GitHub row %j, Google row %s', async (desktop, account, github, google) => {
    if (desktop) desktopWindow()
    useAccount(account)
    session.config = { oauth: ['github'] }
    const { wrapper } = await openSection()
    const row = wrapper.find('.account-github')
    expect(row.exists() ? row.text().replace(/\s+/g, '') : null).toBe(github?.replace(/\s+/g, '') ?? null)
    expect(wrapper.find('.account-google').exists()).toBe(google)
    if (google) expect(wrapper.find('.account-google').text()).toBe('Google · Linked')
  })
})

describe('signing out everywhere', () => {
  it('does nothing when the question is declined', async () => {
    useAccount(withEmail)
    const rpc = vi.spyOn(gameClient, 'rpc')
    const load = vi.fn()
    const { signOutEverywhere } = useAccountActions(load)
    const done = signOutEverywhere()
    expect(useConfirmStore().pending).toMatchObject({
      title: 'Sign out everywhere?',
      body: 'Every browser and client must sign in again, and open connections will drop.',
      action: 'Sign out everywhere',
      danger: true,
    })
    await answerConfirm(false)
    await done
    expect(rpc).not.toHaveBeenCalled()
    expect(load).not.toHaveBeenCalled()
    expect(session.signedIn).toBe(true)
  })

  it.each([
    // service answer -> notice kept
    ['ok', { id: 'account.logout_all' }, false],
    ['503', refusal(503, 'Service Unavailable', 14), true],
    ['offline', new TypeError('Failed to fetch'), true],
  ])('after the answer %s signs out silently, loads /login, and keeps the notice: %s', async (_label, answer, notice) => {
    useAccount(withEmail)
    const rpc = vi.spyOn(gameClient, 'rpc').mockImplementation(async () => {
      if (answer instanceof Response || answer instanceof Error) throw answer
      return answer
    })
    const logout = vi.spyOn(gameClient, 'sessionLogout')
    const load = vi.fn()
    const { signOutEverywhere } = useAccountActions(load)
    const done = signOutEverywhere()
    await answerConfirm(true)
    await done
    expect(rpc.mock.calls).toEqual([[fakeSession, 'account.logout_all', {}]])
    expect(logout).not.toHaveBeenCalled()
    expect(session.signedIn).toBe(false)
    expect(load.mock.calls).toEqual([['/login']])
    expect(sessionStorage.getItem(signOutNoticeKey) !== null).toBe(notice)
    expect(toasts('error')).toEqual([])
  })

  it('shows the kept notice once on the sign-in page after the page load', async () => {
    sessionStorage.setItem(signOutNoticeKey, '1')
    const routes = ['home', 'register', 'forgot', 'solo', 'campaign'].map((name) => ({ path: `/${name}`, name, component: Blank }))
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [...routes, { path: '/login', name: 'login', component: AuthView, props: { mode: 'login' } }],
    })
    const showSignIn = async () => {
      setActivePinia(createPinia())
      vi.spyOn(useSessionStore(), 'loadConfig').mockResolvedValue(null)
      await router.push('/login')
      const wrapper = mount(defineComponent({ render: () => h(RouterView) }), { global: { plugins: [router, i18n] } })
      mounted.push(wrapper)
      await flushPromises()
      return toasts('error')
    }
    const notice = 'Signed out on this device only: other devices may still be signed in. Sign in and try again.'
    expect(await showSignIn()).toEqual([notice])
    expect(sessionStorage.getItem(signOutNoticeKey)).toBeNull()
    mounted.pop()!.unmount()
    expect(await showSignIn()).toEqual([])
  })
})

describe('signing out in the desktop window', () => {
  it('cancels the search, leaves the room, signs out, closes the dialog and opens the sign-in page', async () => {
    desktopWindow()
    useAccount(withEmail)
    const steps: string[] = []
    const matchmaking = useMatchmakingStore()
    const room = useRoomStore()
    vi.spyOn(matchmaking, 'cancel').mockImplementation(async () => void steps.push('cancel'))
    vi.spyOn(room, 'leave').mockImplementation(async () => void steps.push('leave'))
    vi.spyOn(gameClient, 'sessionLogout').mockImplementation(async () => {
      steps.push('logout')
      return true
    })
    useDesktopStore().settingsTab = 'account'
    const { wrapper, router } = await openSection()
    await button(wrapper, 'Sign out').trigger('click')
    await flushPromises()
    expect(steps).toEqual(['cancel', 'leave', 'logout'])
    expect(session.signedIn).toBe(false)
    expect(useDesktopStore().settingsTab).toBe('')
    expect(router.currentRoute.value.name).toBe('login')
  })

  it('is not offered in the browser', async () => {
    useAccount(withEmail)
    const { wrapper } = await openSection()
    expect(wrapper.find('.account-signout').exists()).toBe(false)
    expect(wrapper.findAll('.account-danger')).toHaveLength(1)
  })
})
