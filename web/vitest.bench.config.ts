// Runs the room benchmark (room.bench.ts) with the web UI's own build settings:
//   (cd web && npx vitest run --config vitest.bench.config.ts)
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [vue()],
  // The bench files live outside the web folder: packages resolve from here.
  resolve: { dedupe: ['vitest', 'vue', 'pinia', 'vue-router', 'vue-i18n', '@vue/test-utils', '@heroiclabs/nakama-js'] },
  server: { fs: { allow: ['..'] } },
  test: {
    environment: 'happy-dom',
    include: ['../bench/web/room.bench.ts'],
    testTimeout: 300000,
  },
})
