import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './app/App.vue'
import { isDesktop } from './shared/bridge'
import { createAppRouter } from './app/router'
import { currentLocale, i18n } from './shared/locales'
import { readyWithin, showBootFailure } from './app/bootFailure'
// The desktop runtime comes with the page's own script, so that nothing is fetched between
// the script and the ready report; it is installed only in the launcher's window.
import { install as installDesktopRuntime } from './app/runtime'
import './shared/styles/index.css'

async function start(): Promise<void> {
  document.documentElement.lang = currentLocale()
  const app = createApp(App)
  const pinia = createPinia()
  app.use(pinia)
  app.use(i18n)
  const router = createAppRouter(pinia)
  if (isDesktop()) installDesktopRuntime(router)
  app.use(router)
  await readyWithin(router.isReady())
  app.mount('#app')
}

start().catch((error: unknown) => showBootFailure(document.getElementById('app'), error, (key) => i18n.global.t(key)))
