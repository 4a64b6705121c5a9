import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { deskRedirect, deskTab, isBareRoute } from '../../app/deskRoutes'
import { createGuard, type GuardDeps } from '../../app/guard'
import { routes } from '../../app/routes'
import { scrollOnNavigation } from '../../app/scroll'

describe('deskRedirect', () => {
  it.each([
    ['quick', {}, { kind: 'go', name: 'lobby' }],
    ['campaign', {}, { kind: 'go', name: 'solo' }],
    ['lan', {}, { kind: 'go', name: 'solo' }],
    ['settings', {}, { kind: 'settings' }],
    ['friends', { chat: 'u1' }, { kind: 'rail', chat: 'u1' }],
    ['friends', {}, { kind: 'rail', chat: '' }],
    ['friends', { chat: ['a', 'b'] }, { kind: 'rail', chat: '' }],
    ['lobby', {}, null],
    ['login', {}, null],
    [null, {}, null],
  ] as const)('%s %j', (name, query, expected) => {
    expect(deskRedirect(name, query as never)).toEqual(expected)
  })
})

describe('deskTab and isBareRoute', () => {
  it.each([
    ['lobby', 'play'],
    ['room', 'play'],
    ['solo', 'solo'],
    ['maps', 'library'],
    ['replays', 'library'],
    ['stats', 'stats'],
    ['stats-user', 'stats'],
    ['leaderboard', 'stats'],
    ['friends', null],
    ['login', null],
    [undefined, null],
  ])('tab of %s is %s', (name, tab) => {
    expect(deskTab(name)).toBe(tab)
  })

  it.each([
    [undefined, true],
    ['login', true],
    ['register', true],
    ['forgot', true],
    ['reset', true],
    ['oauth', true],
    ['not-found', true],
    ['lobby', false],
    ['home', false],
    ['solo', false],
  ])('bare %s is %s', (name, bare) => {
    expect(isBareRoute(name)).toBe(bare)
  })
})

interface Setup {
  desktop: boolean
  signedIn: boolean
  gameActive?: boolean
  restoreFails?: boolean
}

function makeRouter(setup: Setup) {
  const calls: string[] = []
  let restores = 0
  const deps: GuardDeps = {
    restore: async () => {
      restores++
      if (setup.restoreFails) throw new Error('network_error')
      return setup.signedIn
    },
    signedIn: () => setup.signedIn && !setup.restoreFails,
    desktop: () => setup.desktop,
    gameActive: () => setup.gameActive ?? false,
    openSettings: (tab) => calls.push(`settings:${tab}`),
    openRail: (chat, open) => calls.push(`rail:${chat}:${open}`),
  }
  const router = createRouter({ history: createMemoryHistory(), routes })
  router.beforeEach(createGuard(deps))
  return { router, calls, restores: () => restores }
}

async function visit(setup: Setup, path: string, from?: string) {
  const made = makeRouter(setup)
  if (from) await made.router.push(from)
  made.calls.length = 0
  await made.router.push(path)
  const current = made.router.currentRoute.value
  return { name: current.name, query: current.query, calls: made.calls, restores: made.restores() }
}

describe('the guard', () => {
  it.each([
    // [desktop, signed in, target, origin, expected route name]
    [true, true, '/', undefined, 'lobby'],
    [true, false, '/', undefined, 'login'],
    [true, true, '/quick-match', '/stats', 'lobby'],
    [true, true, '/campaign', '/stats', 'solo'],
    [true, false, '/lan', '/leaderboard', 'solo'],
    [true, true, '/login', '/stats', 'lobby'],
    [true, false, '/lobby', undefined, 'login'],
    [true, false, '/solo', undefined, 'solo'],
    [false, true, '/', undefined, 'home'],
    [false, false, '/solo', undefined, 'not-found'],
    [false, true, '/replays', undefined, 'not-found'],
    [false, false, '/campaign', undefined, 'campaign'],
    [false, true, '/register', undefined, 'lobby'],
    [false, false, '/nowhere/at/all', undefined, 'not-found'],
  ] as const)('desktop=%s signedIn=%s %s from %s -> %s', async (desktop, signedIn, target, origin, expected) => {
    const result = await visit({ desktop, signedIn }, target, origin)
    expect(result.name).toBe(expected)
  })

  it('sends a signed-out visit to an account page to sign-in with the full address', async () => {
    const result = await visit({ desktop: false, signedIn: false }, '/stats/u9?tab=recent#top')
    expect(result.name).toBe('login')
    expect(result.query).toEqual({ next: '/stats/u9?tab=recent#top' })
  })

  it('opens the settings dialog on the account tab and stays where the user is', async () => {
    const result = await visit({ desktop: true, signedIn: true }, '/settings', '/stats')
    expect(result.name).toBe('stats')
    expect(result.calls).toEqual(['settings:account'])
  })

  it('opens the settings dialog on the client tab when signed out', async () => {
    const result = await visit({ desktop: true, signedIn: false }, '/settings', '/leaderboard')
    expect(result.name).toBe('leaderboard')
    expect(result.calls).toEqual(['settings:client'])
  })

  it('goes home instead of staying on a first navigation to settings or friends', async () => {
    const settings = await visit({ desktop: true, signedIn: true }, '/settings')
    expect(settings.name).toBe('lobby')
    expect(settings.calls).toEqual(['settings:account'])
    const friends = await visit({ desktop: true, signedIn: false }, '/friends?chat=u2')
    expect(friends.name).toBe('login')
    expect(friends.calls).toEqual(['rail:u2:false'])
  })

  it('unfolds the rail for a chat link only when coming from a room', async () => {
    const fromRoom = await visit({ desktop: true, signedIn: true }, '/friends?chat=u7', '/rooms/r1')
    expect(fromRoom.name).toBe('room')
    expect(fromRoom.calls).toEqual(['rail:u7:true'])
    const fromLobby = await visit({ desktop: true, signedIn: true }, '/friends?chat=u7', '/lobby')
    expect(fromLobby.name).toBe('lobby')
    expect(fromLobby.calls).toEqual(['rail:u7:false'])
  })

  it('refuses every navigation in the browser while a game runs', async () => {
    const blocked = makeRouter({ desktop: false, signedIn: true, gameActive: true })
    await blocked.router.push('/stats').catch(() => undefined)
    expect(blocked.router.currentRoute.value.name).toBeUndefined()
  })

  it('restores the session once for all navigations', async () => {
    const made = makeRouter({ desktop: false, signedIn: true })
    await made.router.push('/stats')
    await made.router.push('/leaderboard')
    await made.router.push('/maps')
    expect(made.restores()).toBe(1)
  })

  it('treats a failed restore as signed out and still navigates', async () => {
    const result = await visit({ desktop: false, signedIn: true, restoreFails: true }, '/lobby')
    expect(result.name).toBe('login')
    const open = await visit({ desktop: false, signedIn: true, restoreFails: true }, '/leaderboard')
    expect(open.name).toBe('leaderboard')
  })
})

describe('scrolling on navigation', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })

  function reducedMotion(on: boolean) {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) => ({ matches: on && query.includes('reduce'), media: query }) as MediaQueryList,
    )
  }

  async function scrollTo(path: string) {
    const router = createRouter({ history: createMemoryHistory(), routes })
    const to = router.resolve(path)
    return scrollOnNavigation(to as never, to as never, null)
  }

  it.each([
    [false, '/leaderboard', { top: 0 }],
    [false, '/leaderboard#season', { el: '#season', behavior: 'smooth' }],
    [true, '/leaderboard#season', { el: '#season', behavior: 'auto' }],
  ] as const)('in a browser, reduced motion %s, %s', async (reduced, path, expected) => {
    reducedMotion(reduced)
    expect(await scrollTo(path)).toEqual(expected)
  })

  it('brings the desktop page pane back to the top, or to the named element', async () => {
    reducedMotion(true)
    document.body.innerHTML = '<div class="desk-page"><p>tall</p><h2 id="season">Season</h2></div>'
    const pane = document.querySelector<HTMLElement>('.desk-page')!
    pane.scrollTop = 400
    expect(await scrollTo('/maps')).toBe(false)
    expect(pane.scrollTop).toBe(0)

    const heading = document.getElementById('season')!
    const into = vi.fn()
    heading.scrollIntoView = into
    expect(await scrollTo('/leaderboard#season')).toBe(false)
    expect(into).toHaveBeenCalledWith({ behavior: 'auto' })
  })

  it.each([
    // address -> the element scrolled to (none: the pane goes to the top)
    ['/leaderboard#%E7%AC%AC%E4%B8%80', '第一'],
    ['/leaderboard#50%25', '50%'],
    ['/leaderboard#missing', null],
  ])('in the desktop pane %s scrolls to %s', async (path, id) => {
    reducedMotion(false)
    document.body.innerHTML = '<div class="desk-page"><h2 id="第一"></h2><h2 id="50%"></h2><h2 id="A"></h2></div>'
    const pane = document.querySelector<HTMLElement>('.desk-page')!
    pane.scrollTop = 400
    const scrolled: string[] = []
    for (const element of pane.querySelectorAll('h2')) element.scrollIntoView = () => scrolled.push(element.id)
    expect(await scrollTo(path)).toBe(false)
    expect(scrolled).toEqual(id === null ? [] : [id])
    expect(pane.scrollTop).toBe(id === null ? 0 : 400)
  })
})
