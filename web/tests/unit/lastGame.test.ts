import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { gzipSync } from 'node:zlib'
import type { Session } from '@heroiclabs/nakama-js'
import { lookupGapMs, useLastGameStore } from '../../account/replays/lastGameStore'
import { fetchReplay, saveReplay, watchReplay } from '../../account/replays/replayActions'
import type { GameRecord } from '../../account/stats/records'
import { useGameStore } from '../../game/gameStore'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'

const me = 'u-me'

function record(status: string, own: Partial<GameRecord> = {}): GameRecord {
  return {
    game_id: 'g1',
    status,
    map_name: 'Snow Pass',
    map_sha256: 'a'.repeat(64),
    mode: 'ranked',
    players: [{ user_id: me, name: 'me' }],
    ...own,
  }
}

function answering(...games: GameRecord[][]) {
  let call = 0
  return vi.spyOn(rpcApi, 'history').mockImplementation(async () => ({ games: (games[Math.min(call++, games.length - 1)] ?? []) as never[] }))
}

beforeEach(() => {
  sessionStorage.clear()
  setActivePinia(createPinia())
  const session = useSessionStore()
  session.session = { user_id: me } as Session
  vi.spyOn(session, 'current').mockResolvedValue({ user_id: me } as Session)
})

afterEach(() => {
  vi.useRealTimers()
})

describe('the last game\'s lookup', () => {
  it('forgets a game that was aborted before it started', async () => {
    answering([record('aborted', { result: { outcome: 'win' } })])
    const store = useLastGameStore()
    store.started('g1')
    await vi.waitFor(() => expect(sessionStorage.getItem('qelm.lastGame')).toBe('g1'))
    await store.check()
    expect([store.id, store.result]).toEqual(['', null])
    await vi.waitFor(() => expect(sessionStorage.getItem('qelm.lastGame')).toBeNull())
  })

  it('looks five times, 2 s apart, and then shows a record that was never scored', async () => {
    vi.useFakeTimers()
    const history = answering([], [record('playing')], [record('finished')])
    const store = useLastGameStore()
    store.started('g1')
    const done = store.check()
    await vi.advanceTimersByTimeAsync(4 * lookupGapMs - 1)
    expect([history.mock.calls.length, store.result]).toEqual([4, null])
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(history).toHaveBeenCalledTimes(5)
    expect(history).toHaveBeenLastCalledWith(expect.anything(), '', 0, 10)
    expect(store.result?.status).toBe('finished')
  })

  it.each([
    ['its own result', { result: { outcome: 'loss' } }],
    ['having watched', { spectator: true }],
    ['having left', { done: 'left' }],
    ['a disputed verdict', { outcome: 'disputed' }],
  ])('shows a finished record at once with %s', async (_what, own) => {
    answering([record('finished', own)])
    const store = useLastGameStore()
    store.started('g1')
    await store.check()
    expect(store.result?.game_id).toBe('g1')
  })

  it('comes back after a reload, and a failed call ends the lookup quietly for a later one', async () => {
    sessionStorage.setItem('qelm.lastGame', 'g1')
    const history = vi.spyOn(rpcApi, 'history').mockRejectedValueOnce(new Error('network_error'))
    history.mockResolvedValue({ games: [record('finished', { result: { outcome: 'win' } })] as never[] })
    const store = useLastGameStore()
    expect(store.id).toBe('g1')
    await store.check()
    expect([store.id, store.result]).toEqual(['g1', null])
    await Promise.all([store.check(), store.check()])
    expect(history).toHaveBeenCalledTimes(2)
    expect(store.result?.game_id).toBe('g1')
    store.started('g2')
    expect([store.id, store.result]).toEqual(['g2', null])
  })
})

describe('replays', () => {
  const text = '{"frames":[1,2,3]}'
  const wire = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64url')
  const game = record('finished', { game_id: 'g-7', has_replay: true })

  it.each([
    ['a gzip stream is saved unpacked', new Uint8Array(gzipSync(text)), new TextEncoder().encode(text)],
    ['other bytes are saved as they are', new Uint8Array([0x1f, 0x00, 0xff, 0x7b]), new Uint8Array([0x1f, 0x00, 0xff, 0x7b])],
  ])('%s', async (_what, stored, saved) => {
    vi.spyOn(rpcApi, 'replayDownload').mockResolvedValue({ data: wire(stored) })
    const invoke = vi.fn(async () => true)
    window.__QELM__ = { invoke, listen: async () => () => undefined }
    try {
      expect(await fetchReplay(game)).toEqual(stored)
      await saveReplay(game)
      expect(invoke).toHaveBeenCalledWith('qelm_save_file', { name: 'qelm80z-g-7.json', bytes: saved }, { bytes: 'typed' })
    } finally {
      delete window.__QELM__
    }
  })

  it('hands the bytes unchanged to the replay launch with the game\'s map', async () => {
    const stored = new Uint8Array(gzipSync(text))
    vi.spyOn(rpcApi, 'replayDownload').mockResolvedValue({ data: wire(stored) })
    const launch = vi.spyOn(useGameStore(), 'launchReplay').mockResolvedValue()
    await watchReplay(game)
    expect(launch).toHaveBeenCalledWith('a'.repeat(64), stored)
  })
})

describe('the result shown before its replay reached the service', () => {
  const withReplay = (has: boolean) => record('finished', { result: { outcome: 'win' }, has_replay: has })

  it('offers the replay once the page\'s own upload of that game landed', async () => {
    answering([withReplay(false)], [withReplay(true)])
    const store = useLastGameStore()
    store.started('g1')
    await store.check()
    expect(store.result?.has_replay).toBe(false)
    await store.replayArrived('g1')
    expect(store.result?.has_replay).toBe(true)
  })

  it('reads again when the upload landed while the lookup\'s answer was on its way', async () => {
    let answer!: (value: { games: never[] }) => void
    const history = vi.spyOn(rpcApi, 'history')
      .mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
      .mockResolvedValue({ games: [withReplay(true)] as never[] })
    const store = useLastGameStore()
    store.started('g1')
    const looked = store.check()
    await vi.waitFor(() => expect(history).toHaveBeenCalledTimes(1))
    // The page's upload lands, and the page tells the store, as the application does.
    useGameStore().replayUploaded = 'g1'
    await store.replayArrived('g1')
    answer({ games: [withReplay(false)] as never[] })
    await looked
    await vi.waitFor(() => expect(store.result?.has_replay).toBe(true))
  })

  it('leaves the shown record alone when another user signed in while it was read again', async () => {
    let answer!: (value: { games: never[] }) => void
    const history = answering([withReplay(false)])
    const store = useLastGameStore()
    store.started('g1')
    await store.check()
    history.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
    const reading = store.replayArrived('g1')
    await vi.waitFor(() => expect(history).toHaveBeenCalledTimes(2))
    useSessionStore().session = { user_id: 'u-other' } as Session
    answer({ games: [withReplay(true)] as never[] })
    await reading
    expect(store.result?.has_replay).toBe(false)
  })

  it('leaves alone a result of another game, one that has its replay, and a failed read', async () => {
    const history = answering([withReplay(true)])
    const store = useLastGameStore()
    store.started('g1')
    await store.check()
    await store.replayArrived('g1')
    await store.replayArrived('g2')
    expect(history).toHaveBeenCalledTimes(1)
    history.mockRejectedValue(new Error('offline'))
    const shown = withReplay(false)
    store.result = shown
    await store.replayArrived('g1')
    expect(store.result).toBe(shown)
  })
})
