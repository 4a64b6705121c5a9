import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'
import { playwright } from '@vitest/browser-playwright'
import { chromiumArgs } from './tests/e2e/browser.mjs'

// The byte-handling tests once more in Debian's chromium: text decoders, gzip and base64
// behave differently there than under Node.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    include: ['tests/unit/maps/bytes.test.ts', 'tests/unit/maps/mapInfo.test.ts', 'tests/unit/settings/settingsFile.test.ts'],
    browser: {
      enabled: true,
      headless: true,
      provider: playwright({
        launchOptions: {
          executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
          args: chromiumArgs,
        },
      }),
      instances: [{ browser: 'chromium' }],
    },
  },
})
