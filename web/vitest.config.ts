import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

// Unit tests read the text tables as written (plain strings), so the build's message
// precompilation is left out here and vue-i18n's own compiler handles them.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [vue()],
  test: {
    environment: 'happy-dom',
    include: ['tests/unit/**/*.test.ts'],
    restoreMocks: true,
    // The first test to reach a lazily loaded page compiles it; on a busy machine that alone
    // can take seconds.
    testTimeout: 20000,
  },
})
