import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import VueI18nPlugin from '@intlify/unplugin-vue-i18n/vite'

const here = fileURLToPath(new URL('.', import.meta.url))

// The page is served from a custom scheme at the root, under a policy that allows
// module scripts from the page's own origin only: no inline scripts besides the boot
// script in index.html, and nothing that evaluates code at run time. The text tables
// are therefore compiled here and vue-i18n runs without its message compiler.
export default defineConfig({
  root: here,
  base: '/',
  publicDir: 'public',
  plugins: [
    vue(),
    VueI18nPlugin({
      include: [fileURLToPath(new URL('./shared/locales/tables/**', import.meta.url))],
      runtimeOnly: true,
      compositionOnly: true,
      fullInstall: false,
      strictMessage: false,
      escapeHtml: false,
    }),
  ],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    assetsInlineLimit: 0,
  },
})
