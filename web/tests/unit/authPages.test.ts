// The sign-in, registration, reset and identity-provider pages: what they check before anything
// is sent, what they send, where they go afterwards and how they show failures.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter, RouterView, type Router } from 'vue-router'
import AuthView from '../../pages/AuthView.vue'
import ForgotView from '../../pages/ForgotView.vue'
import ResetView from '../../pages/ResetView.vue'
import OAuthCallbackView from '../../pages/OAuthCallbackView.vue'
import { gameClient, resetServerEndpoint } from '../../net/endpoint'
import { codeError } from '../../net/errors'
import { useSessionStore } from '../../net/sessionStore'
import { i18n } from '../../shared/locales'
import { FakeBroadcastChannel } from './support/fakes'

const Blank = defineComponent({ render: () => h('div') })

function makeRouter(): Router {
  return createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', name: 'home', component: Blank },
      { path: '/login', name: 'login', component: AuthView, props: { mode: 'login' } },
      { path: '/register', name: 'register', component: AuthView, props: { mode: 'register' } },
      { path: '/forgot', name: 'forgot', component: ForgotView },
      { path: '/reset', name: 'reset', component: ResetView },
      { path: '/oauth/:provider/callback', name: 'oauth', component: OAuthCallbackView },
      { path: '/lobby', name: 'lobby', component: Blank },
      { path: '/rooms/:id', name: 'room', component: Blank },
      { path: '/solo', name: 'solo', component: Blank },
      { path: '/campaign', name: 'campaign', component: Blank },
      { path: '/settings', name: 'settings', component: Blank },
    ],
  })
}

/** Opens `path` after `before` (so that going back shows what the history kept). */
async function open(path: string, before = '/solo') {
  const router = makeRouter()
  await router.push(before)
  await router.push(path)
  const App = defineComponent({ render: () => h('div', [h(RouterView)]) })
  const wrapper = mount(App, { attachTo: document.body, global: { plugins: [router, i18n] } })
  await flushPromises()
  return { router, wrapper }
}

const alerts = (wrapper: ReturnType<typeof mount>) => wrapper.findAll('[role=alert]').map((a) => a.text())

async function fill(wrapper: ReturnType<typeof mount>, fields: Record<string, string>) {
  for (const [id, value] of Object.entries(fields)) await wrapper.find(`#${id}`).setValue(value)
}

async function submit(wrapper: ReturnType<typeof mount>) {
  await wrapper.find('form').trigger('submit')
  await flushPromises()
}

let session: ReturnType<typeof useSessionStore>

beforeEach(() => {
  setActivePinia(createPinia())
  vi.stubGlobal('BroadcastChannel', FakeBroadcastChannel)
  i18n.global.locale.value = 'en'
  resetServerEndpoint()
  session = useSessionStore()
  vi.spyOn(session, 'loadConfig').mockResolvedValue(null)
  session.config = { guest_enabled: true }
  sessionStorage.clear()
})

afterEach(() => {
  delete window.__QELM__
  document.body.innerHTML = ''
  FakeBroadcastChannel.open.clear()
  vi.unstubAllGlobals()
})

function desktopWindow(): void {
  window.__QELM__ = { invoke: async () => null, listen: async () => () => undefined }
}

describe('the sign-in form', () => {
  it.each([
    ['in the browser, not remembered, back to the room of an invitation', false, '/rooms/r1', true, ['Commander', 'pass word', false], '/rooms/r1'],
    ['in the browser, remembered by default', false, '/stats?tab=2', false, ['Commander', 'pass word', true], '/stats?tab=2'],
    ['in the desktop window, always remembered; a next of two slashes goes to the lobby', true, '//evil.example/x', false, ['Commander', 'pass word', true], '/lobby'],
    ['a next with a scheme goes to the lobby', true, 'https://evil.example/', false, ['Commander', 'pass word', true], '/lobby'],
    ['without a next, the lobby', true, null, false, ['Commander', 'pass word', true], '/lobby'],
  ] as const)('%s', async (_name, desktop, next, untick, call, target) => {
    if (desktop) desktopWindow()
    const signIn = vi.spyOn(session, 'signIn').mockResolvedValue()
    const { router, wrapper } = await open(next === null ? '/login' : `/login?next=${encodeURIComponent(next)}`)
    expect(wrapper.find('.auth-invite').exists()).toBe(next === '/rooms/r1')
    expect(wrapper.find('input[type=checkbox]').exists()).toBe(!desktop)
    await fill(wrapper, { 'auth-account': 'Commander', 'auth-password': 'pass word' })
    if (untick) await wrapper.find('input[type=checkbox]').setValue(false)
    await submit(wrapper)
    expect(signIn.mock.calls).toEqual([call])
    expect(router.currentRoute.value.fullPath).toBe(target)
    router.back()
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/solo') // the history keeps no sign-in page
  })

  it('sends nothing for an empty form and says what is missing', async () => {
    const signIn = vi.spyOn(session, 'signIn').mockResolvedValue()
    const { wrapper } = await open('/login')
    await fill(wrapper, { 'auth-account': '   ' })
    await submit(wrapper)
    expect(alerts(wrapper)).toEqual(['Enter your username or email', 'Enter your password'])
    expect(signIn).not.toHaveBeenCalled()
    await fill(wrapper, { 'auth-password': 'x' })
    expect(alerts(wrapper)).toEqual(['Enter your username or email'])
  })

  it('is busy while signing in, and a failure shows its text and keeps the form as typed', async () => {
    desktopWindow()
    let fail: (e: unknown) => void = () => undefined
    vi.spyOn(session, 'signIn').mockImplementation(() => new Promise((_resolve, reject) => (fail = reject)))
    const { router, wrapper } = await open('/login')
    await fill(wrapper, { 'auth-account': 'Commander', 'auth-password': 'wrong one' })
    await wrapper.find('form').trigger('submit')
    const button = wrapper.find('button[type=submit]')
    const guest = wrapper.findAll('button').find((b) => b.text() === 'Play as a guest')!
    expect([button.attributes('disabled'), button.attributes('aria-busy'), guest.attributes('disabled')]).toEqual(['', 'true', ''])
    fail(codeError('invalid_credentials'))
    await flushPromises()
    expect(alerts(wrapper)).toEqual(['Wrong username/email or password'])
    expect(button.attributes('disabled')).toBeUndefined()
    expect([(wrapper.find('#auth-account').element as HTMLInputElement).value, (wrapper.find('#auth-password').element as HTMLInputElement).value]).toEqual([
      'Commander',
      'wrong one',
    ])
    expect(router.currentRoute.value.path).toBe('/login')
    await fill(wrapper, { 'auth-account': 'Commander2' })
    expect(alerts(wrapper)).toEqual([])
  })

  it.each([
    ['an invitation', '/rooms/r9', 'Join as a guest', '/rooms/r9'],
    ['no invitation', null, 'Play as a guest', '/lobby'],
  ] as const)('plays as a guest from the desktop window with %s', async (_name, next, label, target) => {
    desktopWindow()
    const guest = vi.spyOn(session, 'guest').mockResolvedValue()
    const { router, wrapper } = await open(next ? `/login?next=${encodeURIComponent(next)}` : '/login')
    await wrapper.findAll('button').find((b) => b.text() === label)!.trigger('click')
    await flushPromises()
    expect(guest).toHaveBeenCalledTimes(1)
    expect(router.currentRoute.value.fullPath).toBe(target)
  })

  it('offers no guest play when the server does not allow it', async () => {
    desktopWindow()
    session.config = { guest_enabled: false }
    const { wrapper } = await open('/login')
    expect(wrapper.findAll('button').map((b) => b.text())).toEqual(['', 'Sign in']) // the eye button and the submit button
  })
})

describe('the registration form', () => {
  it('checks every field at once and sends nothing; editing a field clears its message', async () => {
    const sent = vi.spyOn(gameClient, 'authenticateEmail')
    const { wrapper } = await open('/register')
    await fill(wrapper, { 'auth-email': 'a@host', 'auth-username': 'two words', 'auth-password': '1234567', 'auth-confirm': '1234568' })
    await submit(wrapper)
    expect(alerts(wrapper)).toEqual(['Invalid email', 'Invalid username', 'Passwords need at least 8 characters', 'The passwords do not match'])
    expect(sent).not.toHaveBeenCalled()
    await fill(wrapper, { 'auth-username': 'Ab1_-z' })
    expect(alerts(wrapper)).toEqual(['Invalid email', 'Passwords need at least 8 characters', 'The passwords do not match'])
  })

  it('sends the address and name trimmed and the password as typed, and shows the service refusal', async () => {
    const taken = new Response(JSON.stringify({ code: 6, message: 'name_unavailable' }), { status: 409 })
    const sent = vi.spyOn(gameClient, 'authenticateEmail').mockRejectedValue(taken)
    const { router, wrapper } = await open('/register')
    await fill(wrapper, { 'auth-email': ' a@b.c ', 'auth-username': '  Ab1_-z ', 'auth-password': ' '.repeat(8), 'auth-confirm': ' '.repeat(8) })
    await submit(wrapper)
    expect(sent.mock.calls).toEqual([['a@b.c', ' '.repeat(8), true, 'Ab1_-z']])
    expect(alerts(wrapper)).toEqual(['That username is taken'])
    expect(router.currentRoute.value.path).toBe('/register')
  })
})

describe('the password-reset pages', () => {
  function stubService(answer: { status: number; body: string }) {
    const calls: { url: string; body: unknown }[] = []
    vi.stubGlobal(
      'fetch',
      vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
        calls.push({ url: String(input), body: JSON.parse(String(init.body)) })
        return new Response(answer.body, { status: answer.status })
      }),
    )
    return calls
  }

  it.each([
    ['a malformed address sends nothing', 'a@host', null, null, 'Invalid email'],
    ['an accepted address shows the same confirmation', ' someone@example.com ', { status: 200, body: '{}' }, { email: 'someone@example.com' }, null],
    ['a refusal shows its text and keeps the form', 'someone@example.com', { status: 429, body: '{"code":8,"message":"too many"}' }, { email: 'someone@example.com' }, 'Too many attempts; try again later'],
    ['an answer that is not JSON is a failure', 'someone@example.com', { status: 200, body: 'ok' }, { email: 'someone@example.com' }, 'Request failed'],
  ] as const)('forgot: %s', async (_name, address, answer, body, error) => {
    const calls = stubService(answer ?? { status: 500, body: '' })
    const { wrapper } = await open('/forgot')
    await fill(wrapper, { 'forgot-email': address })
    await submit(wrapper)
    expect(calls.map((c) => [new URL(c.url).pathname, c.body])).toEqual(body ? [['/qelm/auth/reset_request', body]] : [])
    expect(alerts(wrapper)).toEqual(error ? [error] : [])
    expect(wrapper.find('form').exists()).toBe(error !== null)
    expect(wrapper.text().includes('If that email is registered, a reset link is on its way. It is valid for 30 minutes.')).toBe(error === null)
  })

  it.each([
    ['a short password sends nothing', '1234567', '1234567', null, 'Passwords need at least 8 characters'],
    ['a confirmation that differs sends nothing', 'new password', 'new passw0rd', null, 'The passwords do not match'],
    ['a used token shows the service text', 'new password', 'new password', { status: 400, body: '{"code":3,"message":"invalid_token"}' }, 'The link is invalid or expired'],
    ['a new password of spaces is sent as typed', '        ', '        ', { status: 200, body: '{}' }, null],
  ] as const)('reset: %s', async (_name, password, confirm, answer, error) => {
    const calls = stubService(answer ?? { status: 500, body: '' })
    const { wrapper } = await open('/reset?token=tok-1')
    await fill(wrapper, { 'reset-password': password, 'reset-confirm': confirm })
    await submit(wrapper)
    expect(calls.map((c) => [new URL(c.url).pathname, c.body])).toEqual(answer ? [['/qelm/auth/reset_confirm', { token: 'tok-1', password }]] : [])
    expect(alerts(wrapper)).toEqual(error ? [error] : [])
    expect(wrapper.text().includes('Password updated. Sign in with the new password.')).toBe(error === null)
  })

  it('without a token offers a new link and no form', async () => {
    const { wrapper } = await open('/reset')
    expect(alerts(wrapper)).toEqual(['The link is invalid or expired'])
    expect(wrapper.find('form').exists()).toBe(false)
    expect(wrapper.find('a.btn-primary').text()).toBe('Get a new reset link')
    expect(wrapper.find('a.btn-primary').attributes('href')).toBe('/forgot')
  })
})

describe('the identity-provider return', () => {
  it.each([
    ['an error in the query fails at once', '?error=access_denied&code=abc', false, null, 'Sign-in failed. Please try again.', '/oauth/github/callback'],
    ['no code fails at once', '', false, null, 'Sign-in failed. Please try again.', '/oauth/github/callback'],
    ['a code signs in and goes to the remembered page', '?code=c1', false, ['c1', 'login'], null, '/rooms/r7'],
    ['a code links the provider after restoring the session, then shows settings', '?code=c2&mode=link', true, ['c2', 'link'], null, '/settings'],
    ['a refused code shows its text', '?code=c3', false, ['c3', 'login'], 'This sign-in method is not available', '/oauth/github/callback'],
  ] as const)('%s', async (_name, query, restores, exchange, error, target) => {
    sessionStorage.setItem('qelm.next', '/rooms/r7')
    const restore = vi.spyOn(session, 'restore').mockResolvedValue(true)
    const exchangeCode = vi.spyOn(session, 'exchangeCode').mockImplementation(async (code) => {
      if (code === 'c3') throw codeError('provider_disabled')
    })
    const { router, wrapper } = await open(`/oauth/github/callback${query}`)
    expect(restore).toHaveBeenCalledTimes(restores ? 1 : 0)
    expect(exchangeCode.mock.calls).toEqual(exchange ? [exchange] : [])
    expect(alerts(wrapper)).toEqual(error ? [error] : [])
    if (error) expect(wrapper.find('a.btn-primary').text()).toBe('Back to sign-in')
    expect(router.currentRoute.value.path).toBe(target)
  })
})
