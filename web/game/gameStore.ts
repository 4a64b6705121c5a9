// The `game` store (stand-in until the launch flows arrive): the members rooms use.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export interface ResourceStatus {
  ready: boolean
  reason?: string
  detail?: string | null
}

export type GamePhase = 'idle' | 'spawning' | 'running' | 'finished' | 'error'

export const useGameStore = defineStore('game', () => {
  const resources = ref<ResourceStatus>({ ready: false, reason: 'loading' })
  const needsReload = ref(false)
  const build = ref('')
  const phase = ref<GamePhase>('idle')
  const progress = ref<Record<string, number>>({})

  const identify = async (): Promise<string> => build.value
  const init = async (): Promise<ResourceStatus> => resources.value
  const launch = async (_gameId: string): Promise<void> => undefined
  const uploadReplay = async (_gameId: string): Promise<void> => undefined
  const ensureMap = async (_digest: string): Promise<boolean> => false

  return { resources, needsReload, build, phase, progress, identify, init, launch, uploadReplay, ensureMap }
})
