// A small server for the built page, as the launcher serves it: files from dist/, every
// unknown path answered with index.html, and the launcher's content-security policy with
// the hashes of the page's scripts and a fresh style nonce per load.
import { createHash, randomBytes } from 'node:crypto'
import { createServer } from 'node:http'
import { readFile, readdir, stat } from 'node:fs/promises'
import { extname, join, normalize, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

export const basePolicy =
  "default-src 'self'; connect-src 'self' https: wss: http://127.0.0.1:7350 ws://127.0.0.1:7350; " +
  "img-src 'self' data: https: http://127.0.0.1:7350; style-src 'self' 'unsafe-inline'"

export const noncePlaceholder = '__QELM_STYLE_NONCE__'

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
}

const sha256 = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`

/** Hashes of every script file under assets/ and of index.html's inline scripts. */
export async function scriptHashes(root) {
  const hashes = []
  const assets = join(root, 'assets')
  for (const name of (await readdir(assets)).sort()) {
    if (name.endsWith('.js')) hashes.push(sha256(await readFile(join(assets, name))))
  }
  const html = await readFile(join(root, 'index.html'), 'utf8')
  for (const match of html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)) hashes.push(sha256(match[1]))
  return hashes
}

export function policyFor(hashes, nonce) {
  return `${basePolicy} 'nonce-${nonce}'; script-src 'self' ${hashes.join(' ')}`
}

export async function startServer({ root, port = 0, host = '127.0.0.1' } = {}) {
  const dist = resolve(root ?? fileURLToPath(new URL('../../../dist', import.meta.url)))
  const hashes = await scriptHashes(dist)
  const indexHtml = await readFile(join(dist, 'index.html'), 'utf8')

  async function fileFor(urlPath) {
    const clean = normalize(decodeURIComponent(urlPath)).replace(/^([/\\])+/, '')
    const full = resolve(dist, clean)
    if (full !== dist && !full.startsWith(dist + sep)) return null
    try {
      return (await stat(full)).isFile() ? full : null
    } catch {
      return null
    }
  }

  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://localhost').pathname
    const file = path === '/' || path === '/index.html' ? null : await fileFor(path)
    if (file) {
      res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' })
      res.end(await readFile(file))
      return
    }
    const nonce = randomBytes(16).toString('base64')
    res.writeHead(200, {
      'Content-Type': types['.html'],
      'Content-Security-Policy': policyFor(hashes, nonce),
      'Cache-Control': 'no-store',
    })
    res.end(indexHtml.replaceAll(noncePlaceholder, nonce))
  })

  await new Promise((done) => server.listen(port, host, done))
  const address = server.address()
  return {
    url: `http://${host}:${address.port}`,
    close: () => new Promise((done) => server.close(() => done())),
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const port = Number(process.argv[2] ?? 4173)
  const { url } = await startServer({ port })
  console.log(`serving dist/ at ${url}`)
}
