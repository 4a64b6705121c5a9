// Stand-in for the game-service session store, with the shape that the page shell reads.
// The full store (sign-in, refresh, realtime socket, server nodes) replaces this module.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'

export type SessionStatus = 'offline' | 'connecting' | 'reconnecting' | 'online' | 'replaced'

export interface ServerConfig {
  min_launcher?: number
  allowed_builds?: string[]
  oauth?: string[]
  google_client_id?: string
  guest_enabled?: boolean
  linked?: boolean
  ranked_node?: string
}

/** The parts of a signed-in session the shell uses. */
export interface SessionInfo {
  token: string
  user_id: string
  username: string
}

/** Protocol level of this UI; the server's `min_launcher` above it marks the launcher outdated. */
export const launcherProtocol = 2

export const useSessionStore = defineStore('session', () => {
  const session = ref<SessionInfo | null>(null)
  const status = ref<SessionStatus>('offline')
  const config = ref<ServerConfig | null>(null)
  const node = ref('')
  const identityChanged = ref(false)

  const signedIn = computed(() => session.value !== null)
  const userId = computed(() => session.value?.user_id ?? '')
  const username = computed(() => session.value?.username ?? '')
  const outdated = computed(() => (config.value?.min_launcher ?? 0) > launcherProtocol)

  /** Restores a stored sign-in; answers whether the user is signed in afterwards. */
  async function restore(): Promise<boolean> {
    return signedIn.value
  }

  async function signOut(): Promise<void> {
    session.value = null
    status.value = 'offline'
  }

  return { session, status, config, node, identityChanged, signedIn, userId, username, outdated, restore, signOut }
})
