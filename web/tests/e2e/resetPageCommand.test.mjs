// The README's command for the page that the local stand-in's password-reset mail links to, run
// exactly as the README writes it from the repository's root: the mailed link answers the page,
// which shows the form for a new password in chromium. Needs the link's port (5173) free.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { after, before, describe, it } from 'node:test'
import { openBrowser, watchPage } from './browser.mjs'

const repository = fileURLToPath(new URL('../../..', import.meta.url))
const readme = readFileSync(`${repository}/README.md`, 'utf8')
// The command, from the sentence that gives it, and the link, from the mail the README shows.
const command = /with the page served\s+for the local service: `([^`]+)`/.exec(readme)?.[1]
const link = /reset your password within 30 minutes at (http:\/\/localhost:\d+\/reset)\?token=/.exec(readme)?.[1]
const mailed = `${link}?token=Zm9yZ290dGVu`

let server
let output = ''
let exited = null

before(() => {
  assert.ok(command && link, 'the README gives the command and the mailed link')
  server = spawn('bash', ['-c', command], { cwd: repository, detached: true, stdio: ['ignore', 'pipe', 'pipe'] })
  for (const stream of [server.stdout, server.stderr]) stream.on('data', (data) => { output += data })
  server.once('exit', (code) => { exited = code })
})

after(async () => {
  if (server && exited === null) {
    const gone = new Promise((resolve) => server.once('exit', resolve))
    process.kill(-server.pid, 'SIGTERM')
    await gone
  }
})

/** The first answer of the mailed link once the command serves it. */
async function firstAnswer(timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    assert.equal(exited, null, `the command ended early:\n${output}`)
    try {
      return await fetch(mailed)
    } catch {
      if (Date.now() > deadline) throw new Error(`nothing answered ${mailed}:\n${output}`)
      await new Promise((resolve) => setTimeout(resolve, 200))
    }
  }
}

describe("the README's reset-page command", () => {
  it('serves the page at the mailed link', async () => {
    const answer = await firstAnswer()
    const html = await answer.text()
    assert.equal(answer.status, 200, html)
    assert.match(answer.headers.get('content-type') ?? '', /^text\/html/)
    assert.match(html, /<title>QELM80Z<\/title>/)
    assert.match(html, /<script type="module" src="\/main\.ts"><\/script>/)
  })

  it('shows the form for a new password in a browser', async () => {
    await firstAnswer()
    const browser = await openBrowser()
    try {
      const page = await browser.context.newPage()
      const problems = watchPage(page)
      await page.goto(mailed)
      await page.locator('.auth-card form input[type="password"]').nth(1).waitFor({ timeout: 30000 })
      assert.equal(new URL(page.url()).pathname, '/reset')
      assert.deepEqual(problems, [])
    } finally {
      await browser.close()
    }
  })
})
