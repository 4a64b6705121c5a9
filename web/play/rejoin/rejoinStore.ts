// The `rejoin` store: the online game the service still keeps a seat in for the user after the
// user's engine left it. It offers the game once per game id, takes the user back to it or gives
// it up, and makes sure a new game only begins once the old one is given up.
import { defineStore } from 'pinia'
import { ref, shallowRef, watch } from 'vue'
import { useLastGameStore } from '../../account/replays/lastGameStore'
import { useGameStore } from '../../game/gameStore'
import type { SpawnResult } from '../../game/run/gameService'
import { t } from '../../shared/locales'
import { toErrorCode } from '../../net/errors'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { useConfirmStore } from '../../shared/confirmStore'

/** The game of `game.active`: `left_seconds` 0 or absent when unknown, `node` "" when not given. */
export interface ActiveGame {
  game_id: string
  map_name: string
  left_seconds?: number
  node?: string
}

/** Codes after which there is nothing left to return to. */
const goneCodes: readonly string[] = ['unknown_match', 'forbidden']

function activeGameOf(answer: unknown): ActiveGame | null {
  const game = (answer as { game?: unknown } | null)?.game
  if (typeof game !== 'object' || game === null) return null
  const record = game as Record<string, unknown>
  if (typeof record.game_id !== 'string' || record.game_id === '') return null
  return {
    game_id: record.game_id,
    map_name: typeof record.map_name === 'string' ? record.map_name : '',
    ...(typeof record.left_seconds === 'number' ? { left_seconds: record.left_seconds } : {}),
    node: typeof record.node === 'string' ? record.node : '',
  }
}

export const useRejoinStore = defineStore('rejoin', () => {
  const session = useSessionStore()
  const game = useGameStore()
  const confirm = useConfirmStore()

  const active = shallowRef<ActiveGame | null>(null)
  const prompting = ref(false)
  const busy = ref(false)
  const error = ref('')

  /** The game the dialog was opened for last: it opens once per game id. */
  let promptedFor = ''
  /** The check under way, shared by every caller of the same user that comes while it runs. */
  let checking: { user: string; done: Promise<void> } | null = null

  async function ask(user: string): Promise<void> {
    try {
      const answer = await rpcApi.activeGame(await session.current())
      // The answer of a user who has gone since is nobody's business here; nor is one that lands
      // while a game starts or runs here (the service cannot tell that game from one left behind).
      if (session.userId !== user || engineBusy()) return
      // A game this page cancelled is over, even while the service still names it: the check
      // that follows a failed launch races that launch's cancel.
      const named = activeGameOf(answer)
      const found = named && !game.cancelledHere(named.game_id) ? named : null
      game.activeGameIs(found?.game_id ?? '')
      active.value = found
      if (!found) {
        // Only an offer nobody acted on is withdrawn: a dialog whose return or give-up is under
        // way, or that shows why one failed, stays until the user closes it.
        if (!busy.value && !error.value) prompting.value = false
      } else if (found.game_id !== promptedFor) {
        promptedFor = found.game_id
        error.value = ''
        prompting.value = true
      }
    } catch {
      // The previous answer stands; the next trigger asks again.
    }
  }

  const engineBusy = (): boolean => game.phase === 'spawning' || game.phase === 'running'

  /** Asks the service for the game the user can return to; a game starting or running on this
   * machine is never offered to itself. Callers during a check share it. */
  function check(): Promise<void> {
    const user = session.userId
    if (checking && checking.user === user) return checking.done
    if (!session.signedIn || engineBusy()) return Promise.resolve()
    const done = ask(user).finally(() => {
      if (checking?.done === done) checking = null
    })
    checking = { user, done }
    return done
  }

  // Another user (or nobody) is signed in: nothing of the previous user's game is offered.
  watch(
    () => session.userId,
    () => {
      active.value = null
      prompting.value = false
      error.value = ''
      promptedFor = ''
    },
  )

  /** Moves to the node that runs the game, without asking, when it is another one. */
  async function moveToGameNode(target: ActiveGame): Promise<void> {
    if (target.node && session.node && target.node !== session.node) await session.switchNode(target.node)
  }

  /** Installs the game's map when the local map store lacks it; a map that cannot be had is left
   * to the launch, which reports it. */
  async function ensureGameMap(result: SpawnResult): Promise<void> {
    const digest = result.map?.sha256 ?? ''
    if (digest !== '') await game.ensureMap(digest).catch(() => false)
  }

  /** Whether the user who began a return or a give-up is still the one signed in: once another
   * user (or nobody) is, its answers start, end and show nothing. */
  const stillUser = (user: string): boolean => session.userId === user

  async function back(): Promise<void> {
    const target = active.value
    if (!target || busy.value) return
    if (game.needsReload) {
      window.location.reload()
      return
    }
    const user = session.userId
    busy.value = true
    error.value = ''
    try {
      const build = await game.identify()
      if (!stillUser(user)) return
      await moveToGameNode(target)
      const takeover = game.engineEnded(target.game_id)
      const result = (await rpcApi.rejoinGame(await session.current(), target.game_id, build, takeover)) as unknown as SpawnResult
      if (!stillUser(user)) return
      await ensureGameMap(result)
      if (!stillUser(user)) return
      active.value = null
      prompting.value = false
      useLastGameStore().started(target.game_id)
      void game.launchSpawn(target.game_id, result)
    } catch (failure) {
      const code = await toErrorCode(failure)
      if (!stillUser(user)) return
      error.value = code
      prompting.value = true
      if (goneCodes.includes(code)) active.value = null
    } finally {
      busy.value = false
    }
  }

  /** Gives the game up, after asking when `ask`; true when no game is left to give up (false
   * when another user signed in meanwhile: the previous user's new game does not begin). */
  async function giveUp(ask = true): Promise<boolean> {
    const target = active.value
    if (!target) return true
    const user = session.userId
    if (ask) {
      const yes = await confirm.ask({ title: t('rejoin.giveUpTitle'), body: t('rejoin.giveUpBody'), action: t('rejoin.giveUp'), danger: true })
      if (!yes || !stillUser(user)) return false
    }
    busy.value = true
    try {
      await moveToGameNode(target)
      await rpcApi.abandonGame(await session.current(), target.game_id)
      if (!stillUser(user)) return false
      void game.gameOver(target.game_id)
      active.value = null
      prompting.value = false
      return true
    } catch (failure) {
      const code = await toErrorCode(failure)
      if (!stillUser(user)) return false
      error.value = code
      prompting.value = true
      return false
    } finally {
      busy.value = false
    }
  }

  /** True when a new game may begin: there is no game to return to, or the user gave it up. A
   * check already under way is waited for, so its answer counts. */
  async function clearForNewGame(): Promise<boolean> {
    await check()
    if (!active.value) return true
    const yes = await confirm.ask({ title: t('rejoin.newGameTitle'), body: t('rejoin.giveUpBody'), action: t('rejoin.giveUp'), danger: true })
    return yes ? giveUp(false) : false
  }

  return { active, prompting, busy, error, check, back, giveUp, clearForNewGame }
})
