// The map reader and the digest of an 8 MiB map in the launcher's window (WebKitGTK) and, for
// comparison, in Debian's chromium: medians over the runs.
// Usage: node bench.mjs <launcher> <bundle> [runs]
import fs from 'node:fs'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { createRequire } from 'node:module'
import { pathToFileURL } from 'node:url'
import { Driver } from '../../tests/window/webdriver.mjs'

const [launcher, bundlePath, runsText] = process.argv.slice(2)
const runs = Number(runsText ?? 7)
const bundle = fs.readFileSync(bundlePath, 'utf8')
const script = `const done = arguments[arguments.length - 1];
${bundle}
qelmMapBench.run(arguments[0]).then(done, (e) => done({ error: String(e) }));`

async function inWindow() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-map-bench-'))
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') }
  const driver = await Driver.start(env)
  try {
    await driver.newSession(launcher, ['--automation'])
    await driver.call('POST', '/timeouts', { script: 300000 })
    await driver.waitFor(async () => driver.execute('return typeof window.__QELM__ === "object"'), 'the page')
    return await driver.call('POST', '/execute/async', { script, args: [runs] }, 300000)
  } finally {
    await driver.stop()
    fs.rmSync(home, { recursive: true, force: true })
  }
}

async function inChromium() {
  const web = createRequire(new URL('../../web/package.json', import.meta.url))
  const loaded = await import(pathToFileURL(web.resolve('playwright-core')).href)
  const { chromium } = loaded.default ?? loaded
  // A page on 127.0.0.1 is a secure context, where the digest is offered.
  const server = http.createServer((_request, response) => response.end('<title>bench</title>'))
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] })
  try {
    const page = await browser.newPage()
    await page.goto(`http://127.0.0.1:${server.address().port}/`)
    await page.addScriptTag({ content: bundle })
    return await page.evaluate((rounds) => globalThis.qelmMapBench.run(rounds), runs)
  } catch (error) {
    return { error: String(error) }
  } finally {
    await browser.close()
    server.close()
  }
}

const fmt = (ms) => (typeof ms === 'number' ? ms.toFixed(1) : '-')
const window = await inWindow()
if (window.error || window.players !== 16) throw new Error(`window run failed: ${JSON.stringify(window)}`)
const other = await inChromium()
console.log(`runs: ${runs} (medians) on an ${(window.bytes / 1048576).toFixed(0)} MiB map; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`)
console.log(`parseMapInfo   window ${fmt(window.parseMs)} ms   chromium ${fmt(other.parseMs)} ms`)
console.log(`sha256Hex      window ${fmt(window.digestMs)} ms   chromium ${fmt(other.digestMs)} ms`)
