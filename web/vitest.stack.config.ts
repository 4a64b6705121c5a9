import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'
import type { BrowserCommand } from 'vitest/node'
import { playwright } from '@vitest/browser-playwright'
import vue from '@vitejs/plugin-vue'
import { chromiumArgs } from './tests/e2e/browser.mjs'

/** A test-control request to the stand-in service, sent from Node (the page may not). */
const control: BrowserCommand<[url: string, method: string, path: string, body?: unknown]> = async (_context, url, method, path, body) => {
  const response = await fetch(`${url}/__test${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const text = await response.text()
  if (!response.ok) throw new Error(`${method} /__test${path}: ${response.status} ${text}`)
  return text ? JSON.parse(text) : null
}

// Page code in chromium against the stand-in game service.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [vue()],
  test: {
    include: ['tests/stack/**/*.test.ts'],
    globalSetup: ['tests/stack/standIn.ts'],
    browser: {
      enabled: true,
      headless: true,
      provider: playwright({ launchOptions: { executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium', args: chromiumArgs } }),
      instances: [{ browser: 'chromium' }],
      commands: { control },
    },
  },
})
