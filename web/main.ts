import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './shell/App.vue'
import { isDesktop } from './shell/bridge'
import { createAppRouter } from './shell/router'
import { currentLocale, i18n } from './locales'
import './styles/index.css'

async function start(): Promise<void> {
  // In the launcher's window the desktop runtime's chunk is fetched while the
  // application is being assembled, not after.
  const runtimeChunk = isDesktop() ? import('./shell/runtime') : undefined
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
  await router.isReady()
  app.mount('#app')
}

void start()
