// The game service's procedures of engine runs, called with the signed-in session.
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import type { RelayCredentials } from './relay'

export interface SpawnResult {
  spawn_ini: string
  scenario: string
  map?: { sha256?: string }
  offline?: RelayCredentials
}

async function session() {
  return useSessionStore().current()
}

export const gameService = {
  spawn: async (gameId: string): Promise<SpawnResult> => (await rpcApi.spawn(await session(), gameId)) as unknown as SpawnResult,
  cancel: async (gameId: string): Promise<void> => void (await rpcApi.cancelGame(await session(), gameId)),
  /** The id of the player's active game, or "" when none. */
  activeGameId: async (): Promise<string> => {
    const answer = await rpcApi.activeGame(await session())
    const id = answer?.game?.game_id
    return typeof id === 'string' ? id : ''
  },
  uploadReplay: async (gameId: string, data: string): Promise<void> => void (await rpcApi.replayUpload(await session(), gameId, data)),
}
