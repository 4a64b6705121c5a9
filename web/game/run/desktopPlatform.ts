// The engine of the launcher's window: every member is a native command. A run subscribes to the
// engine's output and exit events before its command is invoked, so nothing of it is lost.
import { invokeCommand, listenEvent, toBytes, type Unlisten } from '../../shared/bridge'
import { parseCatalogue, type Campaign } from '../solo/campaigns'
import { resultOfExit, type ConfigureKind, type EngineRun, type Platform, type ResourceStatus, type RunResult } from './engine'

import type { CommandArgs } from '../../shared/commands'

/** `qelm_status`'s answer. */
export type { StatusReport } from '../../shared/commands'

export const statusEvent = 'qelm://status'
export const exitEvent = 'qelm://exit'

const bytesOrNull = (value: unknown): Uint8Array | null =>
  value === null || value === undefined ? null : toBytes(value as readonly number[])

/** Starts a run: both events are subscribed first; the first exit ends the run and both
 * subscriptions; a failed invoke drops them and passes the native error text on. */
export async function startEngineRun<K extends 'qelm_spawn' | 'qelm_play' | 'qelm_play_replay'>(
  command: K,
  args: CommandArgs<K>,
): Promise<EngineRun> {
  const listeners: ((line: string) => void)[] = []
  const dropStatus = await listenEvent<string>(statusEvent, (line) => {
    for (const listener of listeners) listener(line)
  })
  let dropExit: Unlisten | null = null
  let ended = false
  const release = (): void => {
    ended = true
    dropStatus()
    dropExit?.()
  }
  let resolve!: (result: RunResult) => void
  const finished = new Promise<RunResult>((done) => (resolve = done))
  try {
    dropExit = await listenEvent<number>(exitEvent, (code) => {
      if (ended) return
      release()
      resolve(resultOfExit(typeof code === 'number' && Number.isInteger(code) ? code : -1))
    })
  } catch (error) {
    dropStatus()
    throw error
  }
  try {
    await invokeCommand(command, args)
  } catch (error) {
    if (!ended) release()
    throw error
  }
  return {
    onStatus: (listener) => void listeners.push(listener),
    finished,
    abort: () => void invokeCommand('qelm_kill').catch(() => undefined),
  }
}

export class DesktopPlatform implements Platform {
  readonly kind = 'desktop' as const
  state: ResourceStatus = { ready: false, reason: 'no_executable' }

  async init(): Promise<ResourceStatus> {
    const report = await invokeCommand('qelm_status')
    const detail = report.detail ?? null
    if (!report.executable) this.state = { ready: false, reason: 'no_executable', detail }
    else if (!report.retail) this.state = { ready: false, reason: 'no_resources', detail }
    else this.state = { ready: true, detail }
    return this.state
  }

  async configure(kind: ConfigureKind): Promise<ResourceStatus> {
    await invokeCommand('qelm_configure', { kind })
    return this.init()
  }

  buildIdentity(): Promise<string> {
    return invokeCommand('qelm_build_identity')
  }

  hasMap(digest: string): Promise<boolean> {
    return invokeCommand('qelm_has_map', { sha256: digest })
  }

  async installMap(digest: string, bytes: Uint8Array): Promise<void> {
    await invokeCommand('qelm_install_map', { sha256: digest, bytes })
  }

  async readMap(digest: string): Promise<Uint8Array | null> {
    return bytesOrNull(await invokeCommand('qelm_read_map', { sha256: digest }))
  }

  async readSettings(): Promise<Uint8Array | null> {
    return bytesOrNull(await invokeCommand('qelm_read_settings'))
  }

  async writeSettings(bytes: Uint8Array): Promise<void> {
    await invokeCommand('qelm_write_settings', { bytes })
  }

  async campaigns(): Promise<Campaign[]> {
    return parseCatalogue(await invokeCommand('qelm_probe'))
  }

  launch(spawnIni: string, scenario: string, mapDigest = '', gameId = ''): Promise<EngineRun> {
    return startEngineRun('qelm_spawn', { spawnIni, scenario, mapSha256: mapDigest, gameId })
  }

  launchMenu(): Promise<EngineRun> {
    return startEngineRun('qelm_play', {})
  }

  async readReplay(gameId: string): Promise<Uint8Array | null> {
    return bytesOrNull(await invokeCommand('qelm_read_replay', { gameId }))
  }

  playReplay(mapDigest: string, data: Uint8Array): Promise<EngineRun> {
    return startEngineRun('qelm_play_replay', { mapSha256: mapDigest, data })
  }
}
