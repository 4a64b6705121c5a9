// Size of the built page and how fast /login becomes interactive in chromium.
// Run after `npm --prefix web run build`:  node bench/web/bench.mjs [runs]
import { readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants, gzipSync } from 'node:zlib'
import { startServer } from '../../web/tests/e2e/serve.mjs'
import { openBrowser } from '../../web/tests/e2e/browser.mjs'

const dist = fileURLToPath(new URL('../../dist', import.meta.url))
const runs = Number(process.argv[2] ?? 7)

async function sizes() {
  const html = await readFile(join(dist, 'index.html'), 'utf8')
  const script = html.match(/<script type="module"[^>]*src="([^"]+)"/)?.[1]
  const style = html.match(/<link rel="stylesheet"[^>]*href="([^"]+)"/)?.[1]
  const rows = []
  for (const [label, path] of [
    ['index.html', '/index.html'],
    ['initial script', script],
    ['style sheet', style],
  ]) {
    const bytes = await readFile(join(dist, path))
    rows.push({
      file: label,
      path,
      raw: bytes.length,
      gzip: gzipSync(bytes, { level: 9 }).length,
      brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    })
  }
  return rows
}

async function interactiveTimes() {
  const server = await startServer({ root: dist })
  const browser = await openBrowser()
  const times = []
  try {
    for (let i = 0; i < runs + 1; i++) {
      const page = await browser.context.newPage()
      await page.goto(`${server.url}/login`, { waitUntil: 'commit' })
      await page.waitForSelector('.auth-card h1', { state: 'visible' })
      const ms = await page.evaluate(() => performance.now())
      if (i > 0) times.push(ms) // the first load warms the browser's caches of itself
      await page.close()
    }
  } finally {
    await browser.close()
    await server.close()
  }
  return times
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}

for (const row of await sizes()) {
  console.log(`size ${row.file.padEnd(15)} raw=${row.raw} gzip=${row.gzip} brotli=${row.brotli}  (${row.path})`)
}
const times = await interactiveTimes()
console.log(`login interactive: median=${median(times).toFixed(1)} ms over ${times.length} runs (min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)})`)
