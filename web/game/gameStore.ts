// The `game` store: engine readiness, the build identity and the launch flows (online game,
// rejoined game, campaign mission, the engine's menus, replay), with the relay calls of relay
// games, the engine-gone mark that rejoining reads, and the upload of a finished game's replay.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { codeError } from '../net/errors'
import { readText, removeKey, writeText } from '../net/webStorage'
import { createMapTransfers } from './maps/transfers'
import { isEngineFailure, type ConfigureKind, type EngineRun, type ResourceStatus, type RunReport } from './run/engine'
import { gameService, type SpawnResult } from './run/gameService'
import { currentPlatform } from './run/platform'
import { relayCredentials, sendRelayFinish, startKeepAlive, type RelayCredentials } from './run/relay'
import { createReplayUploader } from './run/replayUpload'
import { withRetry } from './run/retry'
import { campaignSpawnIni, markMissionDone, type CampaignSelection } from './solo/campaigns'

export type GamePhase = 'idle' | 'spawning' | 'running' | 'finished' | 'error'

/** A game is starting or running. */
export function gameActive(phase: GamePhase): boolean {
  return phase === 'spawning' || phase === 'running'
}

/** The one online game whose engine ended while the service still listed it as under way. */
export const engineGoneKey = 'qelm.engineGone'

export type LaunchPlan =
  | 'menu'
  | { run: () => Promise<EngineRun> }
  | { ini: string; scenario: string; map?: string; offline?: RelayCredentials }

const loadingStatus = (): ResourceStatus => ({ ready: false, reason: 'loading' })

/** The message of an error the page raised itself, else "launch_failed" (native error texts). */
function launchErrorCode(failure: unknown): string {
  return failure instanceof Error && /^[a-z_]+$/.test(failure.message) ? failure.message : 'launch_failed'
}

export const useGameStore = defineStore('game', () => {
  const platform = currentPlatform()

  const resources = ref<ResourceStatus>(loadingStatus())
  const loading = ref<number | null>(null)
  const needsReload = ref(false)
  const build = ref('')
  const initialized = ref(false)
  const phase = ref<GamePhase>('idle')
  /** The game whose replay this page uploaded last ("" before any). */
  const replayUploaded = ref('')
  const status = ref('')
  const error = ref('')
  const errorDetail = ref('')
  const gameId = ref('')
  const campaign = shallowRef<CampaignSelection | null>(null)
  const campaignReport = ref<RunReport | null>(null)
  const menu = ref(false)
  const replay = ref(false)
  const offline = ref(false)

  let current: EngineRun | null = null
  let stopRequested = false
  let identityRequest: Promise<string> | null = null
  let initRequest: Promise<ResourceStatus> | null = null
  const relayGames = new Set<string>()
  /** Games this page cancelled after their last run failed: none of them can be gone back to. */
  const cancelledGames = new Set<string>()

  const transfers = createMapTransfers(platform)

  function identify(): Promise<string> {
    if (!identityRequest) {
      const request: Promise<string> = platform.buildIdentity().then((identity) => {
        // An answer about an engine chosen away meanwhile changes nothing.
        if (identityRequest === request) build.value = identity
        return identity
      })
      identityRequest = request
    }
    return identityRequest
  }

  function refreshResources(): void {
    resources.value = platform.state
    needsReload.value = platform.needsReload ?? false
  }

  /** Lets the user choose the engine or the game folder; readiness follows what is configured
   * now (also after a cancelled or failed choice), and an engine choice brings its own build. */
  async function configure(kind: ConfigureKind): Promise<void> {
    try {
      await platform.configure?.(kind)
    } finally {
      refreshResources()
      if (kind === 'executable') {
        identityRequest = null
        await identify().catch(() => undefined)
      }
    }
  }

  function init(): Promise<ResourceStatus> {
    initRequest ??= (async () => {
      await identify()
      resources.value = await platform.init((fraction) => {
        loading.value = fraction
        refreshResources()
      })
      loading.value = null
      initialized.value = true
      if (build.value === 'unknown') {
        identityRequest = null
        await identify()
      }
      return resources.value
    })()
    return initRequest
  }

  function retryInit(): Promise<ResourceStatus> {
    initRequest = null
    resources.value = loadingStatus()
    return init()
  }

  /** True for a game this page cancelled: the service may still name it until the cancel lands. */
  function cancelledHere(id: string): boolean {
    return cancelledGames.has(id)
  }

  function engineEnded(id: string): boolean {
    return id !== '' && readText('local', engineGoneKey) === id
  }

  function markEngineGone(id: string): void {
    console.warn('engine left a game under way', id)
    writeText('local', engineGoneKey, id)
  }

  async function gameStillActive(id: string): Promise<boolean> {
    try {
      return (await gameService.activeGameId()) === id
    } catch {
      return true
    }
  }

  const busy = (): boolean => phase.value === 'spawning' || phase.value === 'running'

  const uploader = createReplayUploader({
    readReplay: platform.readReplay?.bind(platform),
    upload: (id, data) => gameService.uploadReplay(id, data),
    // Relay games keep no replay; a game whose engine left it waits for the rejoined run, and a
    // run of the game under way has not written its replay yet.
    held: (id) => relayGames.has(id) || engineEnded(id) || (busy() && gameId.value === id),
    onUploaded: (id) => (replayUploaded.value = id),
  })

  /** Reports the run's result to the relay, or marks the engine gone when the run ended without
   * a result while the service still lists the game; true when it marked. */
  async function reportRelayResult(credentials: RelayCredentials, id: string, report: Partial<RunReport>): Promise<boolean> {
    if ((report.result === undefined || report.result === 'quit') && id !== '' && (await gameStillActive(id))) {
      markEngineGone(id)
      return true
    }
    void sendRelayFinish(credentials, report)
    return false
  }

  async function startEngine(id: string, plan: LaunchPlan, started: (credentials: RelayCredentials | null, stop: () => void) => void): Promise<EngineRun> {
    if (plan === 'menu') {
      if (!platform.launchMenu) throw codeError('desktop_only')
      menu.value = true
      started(null, () => undefined)
      return platform.launchMenu()
    }
    if ('run' in plan) {
      started(null, () => undefined)
      return plan.run()
    }
    const credentials = plan.offline ?? relayCredentials(plan.ini)
    offline.value = plan.offline !== undefined
    let stop = (): void => undefined
    if (plan.offline) {
      relayGames.add(id)
      stop = startKeepAlive(plan.offline)
    }
    started(credentials, stop)
    return platform.launch(plan.ini, plan.scenario, plan.map ?? '', plan.offline ? '' : id)
  }

  async function startRun(id: string, selection: CampaignSelection | null, prepare: () => Promise<LaunchPlan>, replayFlag = false): Promise<void> {
    if (busy()) return
    if (id !== '') {
      removeKey('local', engineGoneKey)
      cancelledGames.delete(id)
    }
    gameId.value = id
    campaign.value = selection
    menu.value = false
    replay.value = replayFlag
    offline.value = false
    if (selection) campaignReport.value = null
    phase.value = 'spawning'
    status.value = 'starting'
    error.value = ''
    errorDetail.value = ''

    let credentials: RelayCredentials | null = null
    let stopKeepAlive = (): void => undefined
    let engineStarted = false
    let markedGone = false
    try {
      // Readiness as it stands now: a folder or engine chosen since the first answer counts.
      await init()
      if (!resources.value.ready) throw codeError(resources.value.reason || 'no_resources')
      const plan = await prepare()
      const run = await startEngine(id, plan, (found, stop) => {
        credentials = found
        stopKeepAlive = stop
      })
      engineStarted = true
      current = run
      phase.value = 'running'
      run.onStatus((line) => (status.value = line))
      const result = await run.finished
      const stopped = stopRequested
      stopRequested = false
      if (stopped) {
        if (credentials) markedGone = await reportRelayResult(credentials, id, { result: 'quit' })
        phase.value = 'finished'
        return
      }
      if (replayFlag && result.exitCode !== 0) throw codeError('replay_failed')
      if (isEngineFailure(result.exitCode)) throw codeError('engine_failed')
      if (selection) {
        campaignReport.value = result.report ?? null
        const mission = selection.campaign.missions[selection.mission]
        if (result.report?.result === 'won' && mission) markMissionDone(selection.campaign, mission.scenario)
      }
      status.value = result.exitCode === 0 ? 'spawn:finished' : `exit ${result.exitCode}`
      if (credentials) markedGone = await reportRelayResult(credentials, id, result.report ?? { result: 'quit' })
      phase.value = 'finished'
    } catch (failure) {
      // Only a run whose engine started can have left a game under way: a failed start is an error.
      if (credentials && id !== '' && engineStarted && (await gameStillActive(id))) {
        markEngineGone(id)
        markedGone = true
        phase.value = 'finished'
      } else {
        phase.value = 'error'
        error.value = launchErrorCode(failure)
        if (credentials) void sendRelayFinish(credentials)
        else if (id !== '') {
          cancelledGames.add(id)
          void gameService.cancel(id).catch(() => undefined)
        }
      }
    } finally {
      stopRequested = false
      stopKeepAlive()
      current = null
      needsReload.value = platform.needsReload ?? false
      // A run that left its game under way uploads nothing: the rejoined run's replay counts.
      if (engineStarted && id !== '' && !markedGone) void uploader.uploadReplay(id)
    }
  }

  const spawnPlan = (result: SpawnResult, withOffline: boolean): LaunchPlan => ({
    ini: result.spawn_ini,
    scenario: result.scenario,
    map: result.map?.sha256 ?? '',
    ...(withOffline && result.offline ? { offline: result.offline } : {}),
  })

  function launch(id: string): Promise<void> {
    return startRun(id, null, async () => spawnPlan(await withRetry(() => gameService.spawn(id)), true))
  }

  function launchSpawn(id: string, result: SpawnResult): Promise<void> {
    return startRun(id, null, async () => spawnPlan(result, false))
  }

  function launchCampaign(selection: CampaignSelection): Promise<void> {
    return startRun('', selection, async () => ({
      ini: campaignSpawnIni(selection),
      scenario: selection.campaign.missions[selection.mission]?.scenario ?? '',
    }))
  }

  function launchMenu(): Promise<void> {
    return startRun('', null, async () => 'menu')
  }

  async function launchReplay(mapDigest: string, data: Uint8Array): Promise<void> {
    const play = platform.playReplay?.bind(platform)
    if (!play) throw codeError('desktop_only')
    return startRun(
      '',
      null,
      async () => {
        if (!(await transfers.ensureMap(mapDigest))) throw codeError('map_missing')
        return { run: () => play(mapDigest, data) }
      },
      true,
    )
  }

  /** The game ended or was given up: it can no longer be rejoined, so a mark of its engine gone
   * goes, and the replay its last run kept is uploaded now (still once per game). */
  function gameOver(id: string): Promise<void> {
    if (engineEnded(id)) removeKey('local', engineGoneKey)
    return uploader.uploadReplay(id)
  }

  /** The service names this game (or, with "", none) as the player's active game: a game whose
   * engine left it and which the service no longer lists is over. */
  function activeGameIs(id: string): void {
    const marked = readText('local', engineGoneKey)
    if (marked && marked !== id) void gameOver(marked)
  }

  function stop(): void {
    if (!current) return
    stopRequested = true
    current.abort()
  }

  /** Back to "idle" from an ended run; a run starting or under way is left alone. */
  function reset(): void {
    if (phase.value !== 'finished' && phase.value !== 'error') return
    phase.value = 'idle'
    status.value = ''
    error.value = ''
    errorDetail.value = ''
    gameId.value = ''
    campaign.value = null
    menu.value = false
    replay.value = false
    offline.value = false
  }

  return {
    resources,
    loading,
    needsReload,
    build,
    initialized,
    phase,
    status,
    error,
    errorDetail,
    gameId,
    campaign,
    campaignReport,
    menu,
    replay,
    offline,
    replayUploaded,
    ...transfers,
    identify,
    init,
    retryInit,
    refreshResources,
    configure,
    engineEnded,
    cancelledHere,
    launch,
    launchSpawn,
    launchCampaign,
    launchMenu,
    launchReplay,
    uploadReplay: uploader.uploadReplay,
    gameOver,
    activeGameIs,
    stop,
    reset,
  }
})
