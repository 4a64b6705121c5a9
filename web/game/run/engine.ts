// The engine interface of the page (`Platform`), the run handle every launch gives back, and the
// engine's exit codes.
import type { Campaign } from '../solo/campaigns'

export interface ResourceStatus {
  ready: boolean
  /** Why not ready: "loading", "no_executable", "no_resources", ... */
  reason?: string
  detail?: string | null
}

/** Readiness not answered yet: neither ready nor not ready, so nothing asks the user to act. */
export function readinessPending(status: ResourceStatus): boolean {
  return !status.ready && status.reason === 'loading'
}

export type RunResultWord = 'quit' | 'won' | 'lost' | 'draw' | 'disconnected'

export interface RunReport {
  result: RunResultWord
  exit_code: number
}

export interface RunResult {
  /** -1 when the native side cannot learn the code. */
  exitCode: number
  /** Present only for a code of `exitResults`. */
  report?: RunReport
}

export interface EngineRun {
  /** Adds a listener for each engine output line; earlier lines went nowhere. */
  onStatus(listener: (line: string) => void): void
  finished: Promise<RunResult>
  /** Asks the engine to stop, without waiting. */
  abort(): void
}

export type ConfigureKind = 'executable' | 'retail'

export interface Platform {
  readonly kind: 'desktop' | 'web'
  /** The last readiness answer, without asking again. */
  readonly state: ResourceStatus
  init(progress?: (fraction: number) => void): Promise<ResourceStatus>
  configure?(kind: ConfigureKind): Promise<ResourceStatus>
  buildIdentity(): Promise<string>
  hasMap(digest: string): Promise<boolean>
  installMap(digest: string, bytes: Uint8Array): Promise<void>
  readMap(digest: string): Promise<Uint8Array | null>
  readSettings(): Promise<Uint8Array | null>
  writeSettings(bytes: Uint8Array): Promise<void>
  campaigns(): Promise<Campaign[]>
  launch(spawnIni: string, scenario: string, mapDigest?: string, gameId?: string): Promise<EngineRun>
  launchMenu?(): Promise<EngineRun>
  readReplay?(gameId: string): Promise<Uint8Array | null>
  playReplay?(mapDigest: string, data: Uint8Array): Promise<EngineRun>
  readonly needsReload?: boolean
}

/** The engine's exit codes that are results. */
export const exitResults: Readonly<Record<number, RunResultWord>> = {
  0: 'quit',
  10: 'won',
  11: 'lost',
  12: 'draw',
  13: 'disconnected',
}

/** True for a defined code that is no result: -1 and every code outside the table. */
export function isEngineFailure(code: number | undefined): boolean {
  return code !== undefined && exitResults[code] === undefined
}

/** The result of an exit code: the report when the code is one of the table's. */
export function resultOfExit(code: number): RunResult {
  const word = exitResults[code]
  return word === undefined ? { exitCode: code } : { exitCode: code, report: { result: word, exit_code: code } }
}
