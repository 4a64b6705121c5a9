// What the page frame reads from the stores of the game, play and account features.
// Those stores arrive with their features; until then these neutral values stand in,
// so the frame's rules (covers, status bar, title count) work unchanged and can be set
// from tests.
import { reactive } from 'vue'

export type GamePhase = 'idle' | 'spawning' | 'running' | 'finished' | 'error'

export const features = reactive({
  /** The game store has been initialised, and its resources are ready to play. */
  gameInitialised: false,
  resourcesReady: false,
  gamePhase: 'idle' as GamePhase,
  /** The engine build identity, empty while unknown. */
  engineBuild: '',
  /** An update is downloaded and may be installed now. */
  updatePromptable: false,
  updateVersion: '',
  updateRestarting: false,
  /** Installs the downloaded update and restarts the launcher. */
  restartUpdate: (): void => undefined,
  /** Label and last ping of the current server node. */
  nodeLabel: '',
  nodePing: Number.POSITIVE_INFINITY,
  /** Pings the current server node; the answer lands in nodePing. */
  pingNode: (): void => undefined,
})

export function gameActive(phase: GamePhase): boolean {
  return phase === 'spawning' || phase === 'running'
}
