import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './shell/App.vue'
import { isDesktop } from './shell/bridge'
import { createAppRouter } from './shell/router'
import { currentLocale, i18n } from './locales'
import './styles/index.css'

async function start(): Promise<void> {
  document.documentElement.lang = currentLocale()
  const app = createApp(App)
  const pinia = createPinia()
  app.use(pinia)
  app.use(i18n)
  const router = createAppRouter(pinia)
  if (isDesktop()) {
    const runtime = await import('./shell/runtime')
    runtime.install(router)
  }
  app.use(router)
  await router.isReady()
  app.mount('#app')
}

void start()
