// Watching and saving the replay of a game that the service keeps.
import { invokeCommand, isDesktop } from '../../shared/bridge'
import { useGameStore } from '../../game/gameStore'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import type { GameRecord } from '../stats/records'
import { base64urlDecode, gunzipIfGzip } from '../../game/maps/bytes'

/** The replay's bytes as its uploader sent them. */
export async function fetchReplay(record: GameRecord): Promise<Uint8Array> {
  const session = await useSessionStore().current()
  const answer = await rpcApi.replayDownload(session, record.game_id)
  return base64urlDecode(answer.data)
}

/** Plays the replay in the engine; the launch installs the game's map first. */
export async function watchReplay(record: GameRecord): Promise<void> {
  const bytes = await fetchReplay(record)
  await useGameStore().launchReplay(record.map_sha256, bytes)
}

export function replayFileName(record: GameRecord): string {
  return `qelm80z-${record.game_id}.json`
}

/** Saves the unpacked replay to a file the user picks: the save dialog in the desktop window
 * (a cancelled dialog is no failure), a download in a browser. */
export async function saveReplay(record: GameRecord): Promise<void> {
  const bytes = await gunzipIfGzip(await fetchReplay(record))
  const name = replayFileName(record)
  if (isDesktop()) {
    await invokeCommand('qelm_save_file', { name, bytes })
    return
  }
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/json' }))
  const link = document.createElement('a')
  link.href = url
  link.download = name
  link.click()
  setTimeout(() => URL.revokeObjectURL(url), 0)
}
