import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'

// The page's readers of outside bytes under generated input, each for a fixed time
// (QELM_FUZZ_MS per property).
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'node',
    include: ['tests/fuzz/**/*.fuzz.ts'],
  },
})
