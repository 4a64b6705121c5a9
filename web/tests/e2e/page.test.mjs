import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { startServer } from './serve.mjs'
import { openBrowser, recordingBridge, violationWatch, watchPage } from './browser.mjs'

let server
let browser
const problems = []

before(async () => {
  server = await startServer()
  browser = await openBrowser()
})

after(async () => {
  await browser?.close()
  await server?.close()
  assert.deepEqual(problems, [], 'the page logged errors or policy violations')
})

async function newPage({ desktop = false, locale, width = 1280, height = 800 } = {}) {
  const page = await browser.context.newPage()
  await page.setViewportSize({ width, height })
  problems.push(...[])
  const seen = watchPage(page)
  page.on('close', () => problems.push(...seen))
  await page.addInitScript(desktop ? recordingBridge : violationWatch)
  if (locale) await page.addInitScript(`localStorage.setItem('qelm.locale', ${JSON.stringify(locale)})`)
  return page
}

const box = async (page, selector) => {
  const rect = await page.locator(selector).first().boundingBox()
  assert.ok(rect, `${selector} has a box`)
  return rect
}


// The commands the page sent, but for the engine readiness reads the game store makes at start
// and the update check that runs 5 s after it.
const startupReads = new Set(['qelm_build_identity', 'qelm_status', 'qelm_update_fetch'])
const windowCalls = (page) =>
  page.evaluate(() => window.__QELM_CALLS__.map(([command]) => command)).then((calls) => calls.filter((c) => !startupReads.has(c)))

describe('boot page', () => {
  it('shows the splash at /login until the bundle mounts, with the policy and its nonce in place', async () => {
    const page = await newPage()
    let release
    const held = new Promise((resolve) => (release = resolve))
    await page.route('**/assets/index-*.js', async (route) => {
      await held
      await route.continue()
    })
    const response = page.goto(`${server.url}/login`)
    await page.waitForSelector('.boot', { state: 'visible' })
    assert.equal(await page.locator('.boot').getAttribute('role'), 'status')
    assert.equal(await page.locator('.boot-logo').textContent(), 'QELM80Z')
    assert.equal(await page.locator('.boot-logo span').textContent(), '80Z')
    assert.equal(await page.locator('html').getAttribute('data-boot'), null)
    const bar = await page.locator('.boot-bar').evaluate((el) => {
      const after = getComputedStyle(el, '::after')
      return { width: el.getBoundingClientRect().width, animation: after.animationName, color: after.backgroundColor }
    })
    assert.deepEqual(bar, { width: 160, animation: 'boot-slide', color: 'rgb(250, 48, 57)' })
    release()
    const answer = await response
    const policy = answer.headers()['content-security-policy']
    assert.doesNotMatch(policy, /unsafe-eval/)
    assert.match(policy, /style-src 'self' 'unsafe-inline' 'nonce-[A-Za-z0-9+/=]+'; script-src 'self' 'sha256-/)
    await page.waitForSelector('.auth-card')
    assert.equal(await page.locator('.boot').count(), 0)
    assert.equal(await page.locator('style[nonce]').evaluate((el) => el.nonce !== '__QELM_STYLE_NONCE__'), true)
    await page.close()
  })

  it('shows the prerendered home page at / without the splash', async () => {
    const page = await newPage()
    await page.route('**/assets/index-*.js', () => undefined)
    await page.goto(`${server.url}/`, { waitUntil: 'commit' })
    await page.waitForSelector('.home-pre', { state: 'visible' })
    assert.equal(await page.locator('html').getAttribute('data-boot'), 'home')
    assert.equal(await page.locator('.boot').isVisible(), false)
    assert.equal(await page.locator('.home-pre').isVisible(), true)
    await page.close()
  })

  it('keeps the splash bar still and half transparent with reduced motion', async () => {
    const page = await newPage()
    await page.emulateMedia({ reducedMotion: 'reduce' })
    await page.route('**/assets/index-*.js', () => undefined)
    await page.goto(`${server.url}/login`, { waitUntil: 'commit' })
    await page.waitForSelector('.boot', { state: 'visible' })
    const bar = await page.locator('.boot-bar').evaluate((el) => {
      const after = getComputedStyle(el, '::after')
      return { animation: after.animationName, opacity: after.opacity, width: after.width }
    })
    assert.deepEqual(bar, { animation: 'none', opacity: '0.5', width: '160px' })
    await page.close()
  })
})

describe('sign-in page', () => {
  for (const [locale, title, heading] of [
    ['zh-CN', '登录 · QELM80Z', '欢迎回来'],
    ['en', 'Sign in · QELM80Z', 'Welcome back'],
  ]) {
    it(`renders in ${locale}`, async () => {
      const page = await newPage({ locale })
      await page.goto(`${server.url}/login`)
      await page.waitForSelector('.auth-card h1')
      assert.equal(await page.title(), title)
      assert.equal(await page.locator('.auth-card h1').textContent(), heading)
      assert.equal(await page.locator('html').getAttribute('lang'), locale)
      const art = await page.locator('.auth-page').evaluate((el) => getComputedStyle(el).backgroundImage)
      assert.match(art, /\/img\/battlefield-login\.jpg/)
      const card = await box(page, '.auth-card')
      assert.equal(card.width, 460)
      await page.close()
    })
  }

  it('centres the form card vertically and scrolls it from its top when the window is too short', async () => {
    const gaps = async (height) => {
      const page = await newPage({ locale: 'en', width: 1120, height })
      await page.goto(`${server.url}/register`)
      await page.waitForSelector('.auth-card h1')
      const result = await page.locator('.auth-card').evaluate((card) => {
        card.scrollTop = 0
        const outer = card.getBoundingClientRect()
        const first = card.firstElementChild.getBoundingClientRect()
        const last = card.lastElementChild.getBoundingClientRect()
        return { above: first.top - outer.top, below: outer.bottom - last.bottom, scrolls: card.scrollHeight > card.clientHeight }
      })
      await page.close()
      return result
    }
    const tall = await gaps(1000)
    assert.equal(tall.scrolls, false)
    // Padding 60px above and 32px below; the free space splits evenly.
    assert.ok(Math.abs(tall.above - 60 - (tall.below - 32)) <= 1, JSON.stringify(tall))
    const short = await gaps(480)
    assert.equal(short.scrolls, true)
    assert.equal(short.above, 60)
  })
})

describe('desktop window', () => {
  it('lays out the frame at the minimum window size and talks to the bridge', async () => {
    const page = await newPage({ desktop: true, locale: 'zh-CN', width: 1120, height: 700 })
    await page.goto(`${server.url}/leaderboard`)
    await page.waitForSelector('.desk-bar')
    assert.equal(await page.locator('html').evaluate((el) => el.classList.contains('desktop')), true)
    const bar = await box(page, '.desk-bar')
    const status = await box(page, '.desk-status')
    const rail = await box(page, '.rail')
    assert.equal(bar.height, 46)
    assert.equal(status.height, 30)
    assert.equal(rail.width, 248)
    assert.equal(status.y + status.height, 700)
    assert.equal(await page.locator('.desk-bar').getAttribute('data-qelm-drag-region'), '')
    assert.equal(await page.locator('.desk-gap').getAttribute('data-qelm-drag-region'), '')
    const buttons = await page.locator('.win-controls button').evaluateAll((els) =>
      els.map((el) => [el.getBoundingClientRect().width, el.getBoundingClientRect().height]),
    )
    assert.deepEqual(buttons, [[46, 46], [46, 46], [46, 46]])
    assert.equal(await page.locator('.desk-tab.on').textContent(), '战绩')
    assert.equal(await page.title(), '排行榜 · QELM80Z')
    const scrolls = await page.evaluate(() => document.documentElement.scrollHeight <= window.innerHeight)
    assert.equal(scrolls, true)

    await page.locator('.win-min').click()
    await page.locator('.win-max').click()
    const calls = await windowCalls(page)
    assert.deepEqual(calls, ['qelm_set_tray', 'qelm_page_ready', 'qelm_minimize', 'qelm_toggle_maximize'])
    assert.deepEqual(await page.evaluate(() => window.__QELM_CALLS__.find(([command]) => command === 'qelm_set_tray')[1]), {
      labels: { status: 'QELM80Z', open: '打开 QELM80Z', search: null, quit: '退出' },
    })
    const listened = await page.evaluate(() => Object.keys(window.__QELM_LISTENERS__))
    assert.deepEqual(listened.filter((event) => event !== 'qelm://update-progress'), ['qelm://tray', 'qelm://close-requested'])
    await page.close()
  })

  it('paints neutral panels on the panel colour, warning panels amber, and counters in tabular figures', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.goto(`${server.url}/leaderboard`)
    await page.waitForSelector('.desk-bar')
    const fills = await page.evaluate(() =>
      ['room-banner', 'resource-panel', 'readiness', 'resource-panel warn', 'room-banner warn'].map((name) => {
        const el = document.createElement('div')
        el.className = name
        document.body.append(el)
        const fill = getComputedStyle(el).backgroundColor
        el.remove()
        return fill
      }),
    )
    const panel = 'rgb(20, 26, 31)'
    const warn = 'rgba(42, 34, 16, 0.667)'
    assert.deepEqual(fills, [panel, panel, panel, warn, warn])
    const counter = await page.evaluate(() => {
      const el = document.createElement('span')
      el.className = 'badge-dot'
      document.body.append(el)
      const figures = getComputedStyle(el).fontVariantNumeric
      el.remove()
      return figures
    })
    assert.equal(counter, 'tabular-nums')
    await page.close()
  })

  it('marks selected segments with the red bar and focused check boxes by their border', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.goto(`${server.url}/leaderboard`)
    await page.waitForSelector('.desk-bar')
    const bars = await page.evaluate(() =>
      ['desk-seg', 'rail-tabs'].map((name) => {
        const group = document.createElement('div')
        group.className = name
        group.innerHTML = '<button>a</button><button class="on">b</button>'
        document.body.append(group)
        const shadow = getComputedStyle(group.lastElementChild).boxShadow
        group.remove()
        return shadow
      }),
    )
    assert.deepEqual(bars, ['rgb(244, 56, 66) 0px -3px 0px 0px inset', 'rgb(244, 56, 66) 0px -3px 0px 0px inset'])
    await page.evaluate(() => {
      const label = document.createElement('label')
      label.className = 'check'
      label.innerHTML = '<input type="checkbox" id="probe-check">'
      document.body.append(label)
    })
    await page.locator('#probe-check').focus()
    await page.keyboard.press('Shift+Tab')
    await page.keyboard.press('Tab')
    await page.waitForTimeout(300) // the border and fill fade in over .15s
    const focus = await page.locator('#probe-check').evaluate((el) => {
      const style = getComputedStyle(el)
      return [el.matches(':focus-visible'), style.outlineStyle, style.borderColor, style.backgroundColor]
    })
    assert.deepEqual(focus, [true, 'none', 'rgb(255, 114, 121)', 'rgb(38, 49, 61)'])
    await page.close()
  })

  it('keeps a busy button at its size with the label hidden behind the spinner', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.goto(`${server.url}/leaderboard`)
    await page.waitForSelector('.desk-bar')
    const states = await page.evaluate(() => {
      const button = document.createElement('button')
      button.className = 'btn btn-primary'
      button.textContent = 'Create room'
      document.body.append(button)
      const look = () => {
        const rect = button.getBoundingClientRect()
        const spinner = getComputedStyle(button, '::after')
        return [rect.width, rect.height, getComputedStyle(button).color, spinner.width, spinner.animationName, spinner.animationDuration]
      }
      const idle = look()
      button.setAttribute('aria-busy', 'true')
      const busy = look()
      button.remove()
      return { idle, busy }
    })
    assert.deepEqual(states.busy.slice(0, 2), states.idle.slice(0, 2))
    assert.deepEqual(states.busy.slice(2), ['rgba(0, 0, 0, 0)', '16px', 'spin', '0.8s'])
    await page.close()
  })

  it('with reduced motion keeps buttons and dialogs still but spinners turning', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.emulateMedia({ reducedMotion: 'reduce' })
    await page.goto(`${server.url}/leaderboard`)
    await page.waitForSelector('.desk-bar')
    await page.evaluate(() => {
      document.body.insertAdjacentHTML(
        'beforeend',
        '<button class="btn btn-primary" id="probe-btn">Go</button><span class="spinner" id="probe-spin"></span>' +
          '<div class="modal" id="probe-modal"></div>',
      )
    })
    await page.locator('#probe-btn').hover()
    const still = await page.evaluate(() => {
      const style = (id) => getComputedStyle(document.getElementById(id))
      return {
        lift: style('probe-btn').transform,
        transition: style('probe-btn').transitionDuration,
        dialog: style('probe-modal').animationName,
        spinner: [style('probe-spin').animationName, style('probe-spin').animationDuration],
      }
    })
    assert.deepEqual(still, { lift: 'none', transition: '0s', dialog: 'none', spinner: ['spin', '0.9s'] })
    await page.close()
  })

  it('shows the desktop texts and sends / to sign-in when signed out', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.goto(`${server.url}/`)
    await page.waitForSelector('.auth-card')
    assert.equal(new URL(page.url()).pathname, '/login')
    assert.equal(await page.locator('.desk-bare-bar').getAttribute('data-qelm-drag-region'), '')
    assert.equal(await page.locator('.win-close').getAttribute('aria-label'), 'Close')
    await page.close()
  })

  it('merges the desktop overrides into the built page\'s compiled texts', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.goto(`${server.url}/settings`)
    await page.waitForSelector('.settings-window')
    await page.locator('.settings-tab', { hasText: 'Alerts' }).click()
    assert.equal(
      await page.locator('.settings-content .hint').first().textContent(),
      'Alerts for a found match, a game starting or an invite, even with the window in the background.',
    )
    await page.close()
  })

  it('opens settings on the client tab over the sign-in page when the window starts at /settings', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.goto(`${server.url}/settings`)
    await page.waitForSelector('.settings-window')
    assert.equal(new URL(page.url()).pathname, '/login')
    assert.equal(await page.locator('.settings-tab.on').textContent(), 'Client')
    const tabs = await page.locator('.settings-tab').allTextContents()
    assert.deepEqual(tabs, ['Game', 'Alerts', 'Client', 'Advanced'])
    await page.keyboard.press('Escape')
    await page.waitForSelector('.settings-window', { state: 'detached' })
    await page.close()
  })

  it('traps the focus in a dialog and gives it back on close', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.goto(`${server.url}/leaderboard`)
    await page.waitForSelector('.desk-bar')
    await page.locator('.win-close').focus()
    await page.keyboard.press('Enter')
    await page.waitForSelector('.modal')
    const focused = () => page.evaluate(() => {
      const el = document.activeElement
      return el.tagName === 'INPUT' ? el.type : el.getAttribute('aria-label') || el.textContent.trim()
    })
    assert.equal(await focused(), 'checkbox')
    await page.keyboard.press('Tab')
    assert.equal(await focused(), 'Quit QELM80Z')
    await page.keyboard.press('Tab')
    assert.equal(await focused(), 'Move to tray')
    await page.keyboard.press('Tab')
    assert.equal(await focused(), 'Close')
    await page.keyboard.press('Shift+Tab')
    assert.equal(await focused(), 'Move to tray')
    await page.keyboard.press('Escape')
    await page.waitForSelector('.modal', { state: 'detached' })
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('win-close')), true)
    const calls = await windowCalls(page)
    assert.deepEqual(calls, ['qelm_set_tray', 'qelm_page_ready'])
    await page.close()
  })

  it('opens a popup list upward near the bottom edge', async () => {
    const page = await newPage({ desktop: true, locale: 'en', width: 1120, height: 700 })
    await page.goto(`${server.url}/leaderboard`)
    await page.locator('.desk-bar .icon-btn').click()
    await page.waitForSelector('#set-close')
    // Push the select towards the bottom of the window.
    await page.locator('.settings-content').evaluate((el) => {
      el.style.paddingTop = '520px'
      el.style.overflow = 'visible'
    })
    const trigger = await box(page, '#set-close')
    assert.ok(trigger.y > 560, `trigger at ${trigger.y}`)
    await page.locator('#set-close').click()
    await page.waitForSelector('.popup-list[role=listbox]')
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.popup-list')).visibility === 'visible')
    const list = await box(page, '.popup-list')
    assert.ok(Math.abs(list.y + list.height - (trigger.y - 4)) < 1, 'the list ends 4px above the trigger')
    assert.ok(list.width >= trigger.width)
    assert.equal(await page.locator('.popup-item.active').textContent(), 'Ask every time')
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('Enter')
    await page.waitForSelector('.popup-list', { state: 'detached' })
    assert.match(await page.locator('#set-close').textContent(), /Move to the tray/)
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qelm.desktop')).closeAction)
    assert.equal(stored, 'tray')
    await page.close()
  })
})

describe('the settings dialog and its lists by keyboard', () => {
  // Three nodes of the service whose labels share initials; the page remembers Alpha.
  const nodes = [
    { name: 'alpha', url: 'https://alpha.nodes.test', label: { en: 'Alpha' } },
    { name: 'aardvark', url: 'https://aardvark.nodes.test', label: { en: 'Aardvark' } },
    { name: 'beta', url: 'https://beta.nodes.test', label: { en: 'Beta' } },
  ]

  async function withNodes(page) {
    await page.route(/^https:\/\/([a-z]+\.nodes\.test|play\.qelm80z\.net)\//, (route) => {
      const body = new URL(route.request().url()).pathname === '/nodes.json' ? { nodes } : {}
      return route.fulfill({ status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, body: JSON.stringify(body) })
    })
    await page.addInitScript(() => sessionStorage.setItem('qelm.node', 'alpha'))
  }

  const focusInside = (page) => page.evaluate(() => document.querySelector('.settings-window').contains(document.activeElement))

  it('takes the focus from the gear, keeps Tab inside, and Escape gives it back', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await page.goto(`${server.url}/leaderboard`)
    await page.locator('.desk-bar .icon-btn').focus()
    await page.keyboard.press('Enter')
    await page.waitForSelector('.settings-window')
    assert.equal(await focusInside(page), true)
    for (let n = 0; n < 12; n++) {
      await page.keyboard.press(n % 4 === 3 ? 'Shift+Tab' : 'Tab')
      assert.equal(await focusInside(page), true, `after ${n + 1} presses`)
    }
    await page.keyboard.press('Escape')
    await page.waitForSelector('.settings-window', { state: 'detached' })
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.desk-bar .icon-btn')), true)
    await page.close()
  })

  it('shows the region list as the shared popup list above the dialog, worked by its keys', async () => {
    const page = await newPage({ desktop: true, locale: 'en' })
    await withNodes(page)
    await page.goto(`${server.url}/leaderboard`)
    await page.locator('.desk-bar .icon-btn').click()
    await page.locator('.settings-tab', { hasText: 'Advanced' }).click()
    const trigger = page.locator('.node-switcher button.select')
    await trigger.waitFor()
    const hint = await page.locator('.set-value.hint').evaluate((el) => ({ clipped: el.scrollWidth > el.clientWidth + 1, text: el.textContent }))
    assert.equal(hint.clipped, false, `the hint "${hint.text}" shows whole`)
    await trigger.focus()
    await page.keyboard.press('ArrowDown')
    await page.waitForSelector('.popup-list[role=listbox]')
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.popup-list')).visibility === 'visible')
    const look = await page.evaluate(() => {
      const list = document.querySelector('.popup-list')
      const item = list.querySelector('.popup-item')
      const rect = list.getBoundingClientRect()
      const top = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2)
      return {
        position: getComputedStyle(list).position,
        onTop: list.contains(top),
        bullets: getComputedStyle(item).listStyleType === 'none' || getComputedStyle(item).display !== 'list-item',
        border: getComputedStyle(item).borderTopWidth,
        labels: [...list.querySelectorAll('.popup-label')].map((el) => el.textContent),
      }
    })
    assert.deepEqual(look, { position: 'fixed', onTop: true, bullets: true, border: '0px', labels: ['Alpha', 'Aardvark', 'Beta'] })
    const active = () => page.locator('.popup-item.active .popup-label').textContent()
    assert.equal(await active(), 'Alpha')
    assert.equal(await trigger.getAttribute('aria-activedescendant'), await page.locator('.popup-item.active').getAttribute('id'))
    // Type-ahead: "a" starts after the active item, "aa" searches from the active item.
    await page.keyboard.type('aa')
    assert.equal(await active(), 'Aardvark')
    await page.keyboard.press('End')
    assert.equal(await active(), 'Beta')
    await page.keyboard.press('Escape')
    await page.waitForSelector('.popup-list', { state: 'detached' })
    assert.equal(await page.locator('.settings-window').count(), 1, 'Escape closed only the list')
    await page.keyboard.press('Escape')
    await page.waitForSelector('.settings-window', { state: 'detached' })
    await page.close()
  })

  it('reports ready in the desktop window before it fetches any script but its own', async () => {
    // Its own page: the refused scripts are the point here, not a problem to report.
    const page = await browser.context.newPage()
    await page.addInitScript(recordingBridge)
    const refused = []
    await page.route(/\/assets\/.*\.js$/, (route) => {
      if (/\/assets\/index-[^/]*\.js$/.test(route.request().url())) return route.continue()
      refused.push(route.request().url())
      return route.abort()
    })
    await page.goto(`${server.url}/login`)
    await page.waitForFunction(() => window.__QELM_CALLS__.some(([command]) => command === 'qelm_page_ready'))
    assert.ok(refused.length > 0, 'the script of the first page comes later')
    await page.close()
  })

  it('shows the failure and a reload button when the script of the first page does not load', async () => {
    // Its own page: the failed load is the point here, not a problem to report.
    const page = await browser.context.newPage()
    await page.addInitScript(recordingBridge)
    await page.route('**/assets/AuthView-*.js', (route) => route.abort())
    await page.goto(`${server.url}/login`)
    const alert = page.locator('[role=alert].boot-failed')
    await alert.waitFor()
    assert.equal(await page.locator('.boot-bar').count(), 0)
    assert.equal(await alert.locator('p').textContent(), 'Network error')
    await page.unroute('**/assets/AuthView-*.js')
    await alert.getByRole('button', { name: 'Reload' }).click()
    await page.waitForSelector('.auth-card')
    await page.close()
  })
})

