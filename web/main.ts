import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './app/App.vue'
import { isDesktop } from './shared/bridge'
import { createAppRouter } from './app/router'
import { currentLocale, i18n } from './shared/locales'
import { readyWithin, showBootFailure } from './app/bootFailure'
import './shared/styles/index.css'

async function start(): Promise<void> {
  // In the launcher's window the desktop runtime's chunk is fetched while the
  // application is being assembled, not after.
  const runtimeChunk = isDesktop() ? import('./app/runtime') : undefined
  // Its failure is handled where it is awaited below, not reported as unhandled meanwhile.
  runtimeChunk?.catch(() => undefined)
  document.documentElement.lang = currentLocale()
  const app = createApp(App)
  const pinia = createPinia()
  app.use(pinia)
  app.use(i18n)
  const router = createAppRouter(pinia)
  if (runtimeChunk) {
    const runtime = await runtimeChunk
    runtime.install(router)
  }
  app.use(router)
  await readyWithin(router.isReady())
  app.mount('#app')
}

start().catch((error: unknown) => showBootFailure(document.getElementById('app'), error, (key) => i18n.global.t(key)))
