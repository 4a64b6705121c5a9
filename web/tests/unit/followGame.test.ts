import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { useGameStore, type GamePhase } from '../../game/gameStore'
import { useDesktopStore } from '../../shared/desktopStore'
import { followGame } from '../../app/followGame'
import { useRoomStore } from '../../play/room/roomStore'
import type { GameEnded } from '../../play/room/protocol'
import type { EngineBridge } from './support/engineBridge'
import { freshDesktopPage } from './support/desktopPage'

let bridge: EngineBridge

beforeEach(() => {
  bridge = freshDesktopPage()
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] })
})

afterEach(() => {
  delete window.__QELM__
  vi.useRealTimers()
})

const windowCommands = () => bridge.invoked.map(([command]) => command).filter((c) => c === 'qelm_hide' || c === 'qelm_show')

describe('the window around a game', () => {
  it.each([
    // hide on play, time in "running", how the run ends -> window commands
    [true, 2000, 'finished', ['qelm_hide', 'qelm_show']],
    [true, 1999, 'finished', ['qelm_show']],
    [true, 500, 'error', ['qelm_show']],
    [false, 60_000, 'finished', ['qelm_show']],
    [false, 60_000, 'error', ['qelm_show']],
  ] as const)('hide on play %s, %i ms running, then %s: %j', async (hideOnPlay, runningMs, end, commands) => {
    const game = useGameStore()
    const desktop = useDesktopStore()
    desktop.hideOnPlay = hideOnPlay
    followGame()
    game.phase = 'spawning'
    await flushPromises()
    expect([desktop.inGame, desktop.gameSince]).toEqual([true, 0])
    vi.setSystemTime(50_000)
    game.phase = 'running'
    await flushPromises()
    expect([desktop.inGame, desktop.gameSince]).toEqual([true, 50_000])
    vi.advanceTimersByTime(runningMs)
    game.phase = end as GamePhase
    await flushPromises()
    vi.advanceTimersByTime(10_000)
    expect(windowCommands()).toEqual(commands)
    expect(desktop.inGame).toBe(false)
  })

  it('shows nothing when a launch fails before the engine ran', async () => {
    const game = useGameStore()
    followGame()
    game.phase = 'spawning'
    await flushPromises()
    game.phase = 'error'
    await flushPromises()
    expect(windowCommands()).toEqual([])
  })

  it('resets 1.5 s after "finished", but never a launch that started meanwhile', async () => {
    const game = useGameStore()
    followGame()
    game.phase = 'running'
    await flushPromises()
    Object.assign(game, { phase: 'finished', gameId: 'g1' })
    await flushPromises()
    vi.advanceTimersByTime(1000)
    Object.assign(game, { phase: 'spawning', gameId: 'g2', offline: true })
    await flushPromises()
    vi.advanceTimersByTime(2000)
    expect([game.phase, game.gameId, game.offline]).toEqual(['spawning', 'g2', true])
    Object.assign(game, { phase: 'finished' })
    await flushPromises()
    vi.advanceTimersByTime(1499)
    expect(game.phase).toBe('finished')
    vi.advanceTimersByTime(1)
    expect([game.phase, game.gameId]).toEqual(['idle', ''])
  })

  it('leaves the error of a launch that failed within 1.5 s of the previous run\'s end', async () => {
    const game = useGameStore()
    followGame()
    game.phase = 'running'
    await flushPromises()
    Object.assign(game, { phase: 'finished', gameId: 'g1' })
    await flushPromises()
    vi.advanceTimersByTime(500)
    Object.assign(game, { phase: 'spawning', gameId: '' })
    await flushPromises()
    Object.assign(game, { phase: 'error', error: 'no_resources' })
    await flushPromises()
    vi.advanceTimersByTime(10_000)
    expect([game.phase, game.error]).toEqual(['error', 'no_resources'])
  })
})

describe('an engine left open after the service ended its game', () => {
  it.each([
    // ended game id, engine exits after (ms, none), time waited -> stops
    ['g1', null, 19_999, 0],
    ['g1', null, 20_000, 1],
    ['g1', 19_000, 20_000, 0],
    ['g1', 19_999, 20_000, 0],
    ['g0', null, 60_000, 0],
  ] as const)('the room ended %s, the engine exits at %s ms: after %i ms %i stops', async (endedId, exitsAt, waited, stops) => {
    const game = useGameStore()
    const stop = vi.spyOn(game, 'stop').mockImplementation(() => undefined)
    followGame()
    Object.assign(game, { phase: 'running', gameId: 'g1' })
    await flushPromises()
    useRoomStore().ended = { game_id: endedId } as GameEnded
    await flushPromises()
    if (exitsAt !== null) {
      vi.advanceTimersByTime(exitsAt)
      game.phase = 'finished'
      await flushPromises()
      vi.advanceTimersByTime(waited - exitsAt)
    } else vi.advanceTimersByTime(waited)
    expect(stop).toHaveBeenCalledTimes(stops)
  })
})
