// Bundles entry.ts into one script that a test driver can run in a page.
// Usage: node build.mjs <out folder>
import { createRequire } from 'node:module'
import { resolve } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const here = fileURLToPath(new URL('.', import.meta.url))
const web = createRequire(`${here}/../../web/package.json`)
const { build } = await import(pathToFileURL(web.resolve('vite')).href)
await build({
  configFile: false,
  logLevel: 'warn',
  root: here,
  build: {
    outDir: resolve(process.argv[2]),
    emptyOutDir: true,
    minify: true,
    lib: { entry: `${here}/entry.ts`, formats: ['iife'], name: 'qelmMapBench', fileName: () => 'map-bench.js' },
  },
})
