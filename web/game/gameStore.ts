// The `game` store (stand-in until the launch flows arrive): the members rooms use, with the
// build identity, readiness and installed maps asked of the launcher.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invokeCommand, isDesktop } from '../shell/bridge'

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

  async function identify(): Promise<string> {
    if (isDesktop()) build.value = await invokeCommand<string>('qelm_build_identity')
    return build.value
  }

  async function init(): Promise<ResourceStatus> {
    if (!isDesktop()) return resources.value
    const report = await invokeCommand<{ executable: boolean; retail: boolean }>('qelm_status')
    resources.value = !report.executable ? { ready: false, reason: 'no_executable' } : !report.retail ? { ready: false, reason: 'no_resources' } : { ready: true }
    return resources.value
  }

  const launch = async (_gameId: string): Promise<void> => undefined
  const uploadReplay = async (_gameId: string): Promise<void> => undefined
  const ensureMap = async (digest: string): Promise<boolean> => isDesktop() && (await invokeCommand<boolean>('qelm_has_map', { sha256: digest })) === true

  return { resources, needsReload, build, phase, progress, identify, init, launch, uploadReplay, ensureMap }
})
