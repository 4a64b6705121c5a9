// Debian's chromium driven by playwright-core, headless, with a fresh profile each time.
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'

export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
]

export async function openBrowser(options = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'qelm-e2e-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    viewport: { width: 1280, height: 800 },
    ...options,
  })
  return {
    context,
    async close() {
      await context.close()
      await rm(profile, { recursive: true, force: true })
    },
  }
}

/** Collects console errors and policy violations of a page. The page also talks to the game
 * service of its build, which these tests do not run: its failed requests are not problems. */
export function watchPage(page) {
  const problems = []
  page.on('console', (message) => {
    if (message.type() !== 'error') return
    if (/^Failed to load resource: net::ERR_(NAME_NOT_RESOLVED|CONNECTION_REFUSED|INTERNET_DISCONNECTED|ADDRESS_UNREACHABLE)$/.test(message.text())) return
    problems.push(`console: ${message.text()}`)
  })
  page.on('pageerror', (error) => problems.push(`page: ${error.message}`))
  return problems
}

/** An injected stand-in for the launcher's bridge that records every call. */
export const recordingBridge = `
  window.__QELM_CALLS__ = [];
  window.__QELM_LISTENERS__ = {};
  window.__QELM__ = {
    invoke(command, args) {
      window.__QELM_CALLS__.push([command, args === undefined ? null : args]);
      if (command === 'qelm_status') {
        return Promise.resolve({ executable: true, retail: true, detail: 'C:\\\\Games\\\\Yuri', engine_path: 'C:\\\\QELM80Z\\\\qelm80z.exe', engine_bundled: true });
      }
      if (command === 'qelm_autostart') return Promise.resolve(false);
      return Promise.resolve(null);
    },
    listen(event, handler) {
      window.__QELM_LISTENERS__[event] = handler;
      return Promise.resolve(function () {});
    },
  };
  document.addEventListener('securitypolicyviolation', (e) => console.error('policy violation: ' + e.violatedDirective + ' ' + e.blockedURI));
`

export const violationWatch = `
  document.addEventListener('securitypolicyviolation', (e) => console.error('policy violation: ' + e.violatedDirective + ' ' + e.blockedURI));
`
