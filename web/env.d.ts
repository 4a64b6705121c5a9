/// <reference types="vite/client" />

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

interface ImportMetaEnv {
  readonly VITE_NAKAMA_HOST?: string
  readonly VITE_NAKAMA_PORT?: string
  readonly VITE_NAKAMA_SSL?: string
  readonly VITE_NAKAMA_SERVER_KEY?: string
  readonly VITE_NODES_URL?: string
  readonly VITE_DOWNLOAD_URL?: string
  readonly VITE_ENGINE_URL?: string
}
