import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { Session } from '@heroiclabs/nakama-js'
import { useLastGameStore } from '../../account/replays/lastGameStore'
import { useGameStore, engineGoneKey } from '../../game/gameStore'
import type { SpawnResult } from '../../game/run/gameService'
import { forgetPlatform } from '../../game/run/platform'
import { i18n } from '../../shared/locales'
import { codeError } from '../../net/errors'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import RejoinDialog from '../../play/rejoin/RejoinDialog.vue'
import { useRejoinStore, type ActiveGame } from '../../play/rejoin/rejoinStore'
import { useConfirmStore } from '../../shared/confirmStore'

const digest = 'cd'.repeat(32)
const spawnResult: SpawnResult = { spawn_ini: '[Settings]\nGameID=g1\n', scenario: 'spawnmap.map', map: { sha256: digest } }
const mounted: VueWrapper[] = []

/** The service's refusal of a procedure, as the client library throws it. */
function refusal(message: string, status = 400): Response {
  return new Response(JSON.stringify({ code: 9, message, details: [] }), { status })
}

function answerActive(...games: (Partial<ActiveGame> | null)[]) {
  let call = 0
  return vi.spyOn(rpcApi, 'activeGame').mockImplementation(async () => {
    const game = games[Math.min(call++, games.length - 1)] ?? null
    return { game: game && { game_id: 'g1', map_name: 'Snow Pass', ...game } }
  })
}

function parts() {
  const session = useSessionStore()
  const game = useGameStore()
  return {
    session,
    game,
    rejoin: useRejoinStore(),
    confirm: useConfirmStore(),
    identify: vi.spyOn(game, 'identify').mockResolvedValue('rev1.opt'),
    ensureMap: vi.spyOn(game, 'ensureMap').mockResolvedValue(true),
    launchSpawn: vi.spyOn(game, 'launchSpawn').mockResolvedValue(),
    rejoinGame: vi.spyOn(rpcApi, 'rejoinGame').mockResolvedValue(spawnResult as never),
    abandonGame: vi.spyOn(rpcApi, 'abandonGame').mockResolvedValue({}),
  }
}

/** The store with the game offered, as after a check that found it. */
async function offered(game: Partial<ActiveGame> = {}) {
  answerActive(game)
  const all = parts()
  await all.rejoin.check()
  return all
}

function show() {
  const wrapper = mount(RejoinDialog, { global: { plugins: [i18n] }, attachTo: document.body })
  mounted.push(wrapper)
  return wrapper
}

const dialog = () => document.querySelector('[role=dialog]')
const buttons = () => [...document.querySelectorAll('[role=dialog] .modal-actions button')].map((b) => b.textContent?.trim())

beforeEach(() => {
  i18n.global.locale.value = 'en'
  localStorage.clear()
  sessionStorage.clear()
  forgetPlatform()
  setActivePinia(createPinia())
  const session = useSessionStore()
  session.session = { user_id: 'me' } as Session
  vi.spyOn(session, 'current').mockResolvedValue({ user_id: 'me' } as Session)
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
})

describe('the check', () => {
  it('opens the dialog once per game id and closes it when the game is gone', async () => {
    answerActive({}, {}, { game_id: 'g2' }, null)
    const { rejoin } = parts()
    await rejoin.check()
    expect([rejoin.active?.game_id, rejoin.prompting]).toEqual(['g1', true])
    rejoin.prompting = false
    await rejoin.check()
    expect([rejoin.active?.game_id, rejoin.prompting]).toEqual(['g1', false])
    await rejoin.check()
    expect([rejoin.active?.game_id, rejoin.prompting]).toEqual(['g2', true])
    await rejoin.check()
    expect([rejoin.active, rejoin.prompting]).toEqual([null, false])
  })

  it.each([
    ['after a failed return', 'after'],
    ['while the return is under way', 'during'],
  ])('finding no game %s leaves the dialog open with the failure', async (_when, when) => {
    const all = await offered()
    answerActive(null)
    let refuse: (failure: unknown) => void = () => undefined
    all.rejoinGame.mockImplementation(() => new Promise((_resolve, reject) => (refuse = reject)))
    const going = all.rejoin.back()
    await flushPromises()
    if (when === 'during') {
      await all.rejoin.check()
      expect(all.rejoin.prompting).toBe(true)
    }
    refuse(refusal('unknown_match'))
    await going
    if (when === 'after') await all.rejoin.check()
    expect([all.rejoin.active, all.rejoin.prompting, all.rejoin.error]).toEqual([null, true, 'unknown_match'])
  })

  it.each(['spawning', 'running'] as const)('asks nothing while a game is %s', async (phase) => {
    const active = answerActive({})
    const { rejoin, game } = parts()
    game.phase = phase
    await rejoin.check()
    expect(active).not.toHaveBeenCalled()
    expect(rejoin.prompting).toBe(false)
  })

  it('asks nothing while signed out, and keeps the last answer when the service fails', async () => {
    const { rejoin, session } = await offered()
    const active = vi.spyOn(rpcApi, 'activeGame').mockRejectedValue(new TypeError('offline'))
    active.mockClear()
    await rejoin.check()
    expect(rejoin.active?.game_id).toBe('g1')
    session.session = null
    await rejoin.check()
    expect(active).toHaveBeenCalledTimes(1)
  })

  it('shares one request between callers that come while it runs', async () => {
    let answer: (value: { game: null }) => void = () => undefined
    const active = vi.spyOn(rpcApi, 'activeGame').mockImplementation(() => new Promise((resolve) => (answer = resolve)))
    const { rejoin } = parts()
    const first = rejoin.check()
    const second = rejoin.check()
    await flushPromises()
    answer({ game: null })
    await Promise.all([first, second])
    expect(active).toHaveBeenCalledTimes(1)
  })
})

describe('the check and a game whose engine left it', () => {
  it.each([
    ['no game', null, null],
    ['another game', null, { game_id: 'g2' }],
    ['that game', 'g1', {}],
  ])('finding %s leaves the mark %s', async (_name, mark, found) => {
    localStorage.setItem(engineGoneKey, 'g1')
    answerActive(found)
    await parts().rejoin.check()
    expect(localStorage.getItem(engineGoneKey)).toBe(mark)
  })
})

describe('going back', () => {
  it('asks the service with the build, launches the result without waiting for the run and notes the game', async () => {
    const all = await offered()
    all.launchSpawn.mockReturnValue(new Promise(() => undefined))
    await all.rejoin.back()
    expect(all.rejoinGame).toHaveBeenCalledWith(expect.anything(), 'g1', 'rev1.opt', false)
    expect(all.launchSpawn).toHaveBeenCalledWith('g1', spawnResult)
    expect([all.rejoin.active, all.rejoin.prompting, all.rejoin.busy, all.rejoin.error]).toEqual([null, false, false, ''])
    expect(useLastGameStore().id).toBe('g1')
  })

  it.each([
    ['names this game', 'g1', true],
    ['names another game', 'g0', false],
    ['is not set', null, false],
  ])('takes the game over only when the engine-gone mark %s', async (_what, mark, takeover) => {
    if (mark) localStorage.setItem(engineGoneKey, mark)
    const all = await offered()
    await all.rejoin.back()
    expect(all.rejoinGame).toHaveBeenCalledWith(expect.anything(), 'g1', 'rev1.opt', takeover)
  })

  it('moves to the game\'s node first, without asking', async () => {
    const all = await offered({ node: 'node-2' })
    all.session.node = 'node-1'
    const order: string[] = []
    const confirmSwitch = vi.spyOn(all.session, 'confirmSwitch')
    vi.spyOn(all.session, 'switchNode').mockImplementation(async (name) => void order.push(`switch ${name}`))
    all.rejoinGame.mockImplementation(async () => (order.push('rejoin'), spawnResult) as never)
    await all.rejoin.back()
    expect(order).toEqual(['switch node-2', 'rejoin'])
    expect(confirmSwitch).not.toHaveBeenCalled()
  })

  it.each([
    ['the same node', 'node-1', 'node-1'],
    ['no node of the game', '', 'node-1'],
    ['no node of the session', 'node-2', ''],
  ])('stays where it is with %s', async (_what, gameNode, sessionNode) => {
    const all = await offered({ node: gameNode })
    all.session.node = sessionNode
    const switchNode = vi.spyOn(all.session, 'switchNode')
    await all.rejoin.back()
    expect(switchNode).not.toHaveBeenCalled()
    expect(all.rejoinGame).toHaveBeenCalled()
  })

  it('fails with the node switch\'s code and asks nothing of the service', async () => {
    const all = await offered({ node: 'node-2' })
    all.session.node = 'node-1'
    vi.spyOn(all.session, 'switchNode').mockRejectedValue(codeError('network_error'))
    await all.rejoin.back()
    expect(all.rejoinGame).not.toHaveBeenCalled()
    expect([all.rejoin.error, all.rejoin.prompting, all.rejoin.active?.game_id]).toEqual(['network_error', true, 'g1'])
  })

  it.each([
    ['unknown_match', null],
    ['forbidden', null],
    ['engine_running', 'g1'],
    ['game_other_node', 'g1'],
  ])('after %s keeps the dialog open with the error', async (code, left) => {
    const all = await offered()
    all.rejoin.prompting = false
    all.rejoinGame.mockRejectedValue(refusal(code))
    await all.rejoin.back()
    expect([all.rejoin.error, all.rejoin.prompting, all.rejoin.active?.game_id ?? null, all.rejoin.busy]).toEqual([code, true, left, false])
    expect(all.launchSpawn).not.toHaveBeenCalled()
  })

  it('installs a map missing from the map store before the launch', async () => {
    const all = await offered()
    const order: string[] = []
    let installed: (ok: boolean) => void = () => undefined
    all.ensureMap.mockImplementation((sha) => (order.push(`map ${sha}`), new Promise((resolve) => (installed = resolve))))
    all.launchSpawn.mockImplementation(async () => void order.push('launch'))
    const going = all.rejoin.back()
    await flushPromises()
    expect(order).toEqual([`map ${digest}`])
    installed(true)
    await going
    expect(order).toEqual([`map ${digest}`, 'launch'])
  })

  it('leaves a map that cannot be had to the launch, which reports it', async () => {
    const all = await offered()
    all.ensureMap.mockRejectedValue(new TypeError('offline'))
    await all.rejoin.back()
    expect(all.launchSpawn).toHaveBeenCalledWith('g1', spawnResult)
  })

  it('asks for no map when the game has none', async () => {
    const all = await offered()
    all.rejoinGame.mockResolvedValue({ ...spawnResult, map: { sha256: '' } } as never)
    await all.rejoin.back()
    expect(all.ensureMap).not.toHaveBeenCalled()
    expect(all.launchSpawn).toHaveBeenCalled()
  })
})

describe('giving up', () => {
  it('asks first, and a no sends nothing', async () => {
    const all = await offered()
    const answer = all.rejoin.giveUp()
    expect(all.confirm.pending).toMatchObject({ title: 'Give up this game?', action: 'Give up game', danger: true })
    all.confirm.pending!.answer(false)
    expect(await answer).toBe(false)
    expect(all.abandonGame).not.toHaveBeenCalled()
    expect(all.rejoin.active?.game_id).toBe('g1')
  })

  it('a yes abandons the game on its node', async () => {
    const all = await offered({ node: 'node-2' })
    all.session.node = 'node-1'
    const switchNode = vi.spyOn(all.session, 'switchNode').mockResolvedValue()
    const answer = all.rejoin.giveUp()
    all.confirm.pending!.answer(true)
    expect(await answer).toBe(true)
    expect(switchNode).toHaveBeenCalledWith('node-2')
    expect(all.abandonGame).toHaveBeenCalledWith(expect.anything(), 'g1')
    expect([all.rejoin.active, all.rejoin.prompting, all.rejoin.busy]).toEqual([null, false, false])
  })

  it('a given-up game whose engine left it loses its mark and uploads its replay', async () => {
    localStorage.setItem(engineGoneKey, 'g1')
    const all = await offered()
    const gameOver = vi.spyOn(all.game, 'gameOver').mockResolvedValue()
    expect(await all.rejoin.giveUp(false)).toBe(true)
    expect(gameOver).toHaveBeenCalledWith('g1')
  })

  it('a refusal shows its code and keeps the game', async () => {
    const all = await offered()
    all.rejoin.prompting = false
    all.abandonGame.mockRejectedValue(refusal('game_other_node'))
    expect(await all.rejoin.giveUp(false)).toBe(false)
    expect([all.rejoin.error, all.rejoin.prompting, all.rejoin.active?.game_id]).toEqual(['game_other_node', true, 'g1'])
  })

  it('answers true without a game', async () => {
    const all = parts()
    expect(await all.rejoin.giveUp()).toBe(true)
    expect(all.confirm.pending).toBeNull()
  })
})

describe('before a new game', () => {
  it('agrees without a question when there is no game', async () => {
    answerActive(null)
    const all = parts()
    expect(await all.rejoin.clearForNewGame()).toBe(true)
    expect(all.confirm.pending).toBeNull()
  })

  it('a no keeps the game and stops the new one; a yes gives the old one up without asking again', async () => {
    const all = await offered()
    all.rejoin.prompting = false
    const refused = all.rejoin.clearForNewGame()
    await vi.waitFor(() => expect(all.confirm.pending?.title).toBe('A new game gives up the last one'))
    all.confirm.pending!.answer(false)
    expect(await refused).toBe(false)
    expect(all.abandonGame).not.toHaveBeenCalled()

    const agreed = all.rejoin.clearForNewGame()
    await vi.waitFor(() => expect(all.confirm.pending).not.toBeNull())
    all.confirm.pending!.answer(true)
    expect(await agreed).toBe(true)
    expect(all.abandonGame).toHaveBeenCalledTimes(1)
    expect(all.confirm.pending).toBeNull()
  })

  it('waits for a check under way and decides on its answer', async () => {
    let answer: (value: { game: Record<string, unknown> }) => void = () => undefined
    const active = vi.spyOn(rpcApi, 'activeGame').mockImplementation(() => new Promise((resolve) => (answer = resolve)))
    const all = parts()
    const checking = all.rejoin.check()
    let decided: boolean | null = null
    void all.rejoin.clearForNewGame().then((yes) => (decided = yes))
    await flushPromises()
    expect(decided).toBeNull()
    answer({ game: { game_id: 'g1', map_name: 'Snow Pass' } })
    await checking
    await vi.waitFor(() => expect(all.confirm.pending?.title).toBe('A new game gives up the last one'))
    all.confirm.pending!.answer(false)
    await vi.waitFor(() => expect(decided).toBe(false))
    expect(active).toHaveBeenCalledTimes(1)
  })
})

describe('RejoinDialog', () => {
  it.each([
    [61, 'You can go back to it for about 2 min. After that, your base is destroyed.'],
    [60, 'You can go back to it for about 1 min. After that, your base is destroyed.'],
    [0, 'You can go back to it. If you stay away too long, your base is destroyed.'],
    [undefined, 'You can go back to it. If you stay away too long, your base is destroyed.'],
  ])('with %s seconds left says %j', async (left, text) => {
    await offered(left === undefined ? {} : { left_seconds: left })
    show()
    await flushPromises()
    expect(dialog()?.querySelector('h2')?.textContent).toBe('You have a game still in progress')
    expect(dialog()?.textContent).toContain('Snow Pass')
    expect(dialog()?.textContent).toContain(text)
    expect(buttons()).toEqual(['Give up game', 'Back to the game'])
  })

  it('after "unknown_match" shows the error and only a close button', async () => {
    const all = await offered()
    all.rejoinGame.mockRejectedValue(refusal('unknown_match'))
    show()
    await flushPromises()
    ;(document.querySelectorAll<HTMLButtonElement>('[role=dialog] .modal-actions button')[1])!.click()
    await flushPromises()
    expect(dialog()?.querySelector('[role=alert]')?.textContent).toBe('This game is no longer active')
    expect(dialog()?.textContent).not.toContain('Snow Pass')
    expect(buttons()).toEqual(['Close'])
    document.querySelector<HTMLButtonElement>('[role=dialog] .modal-actions button')!.click()
    await flushPromises()
    expect([dialog(), all.rejoin.prompting]).toEqual([null, false])
  })

  it('shows "Request failed" for a code without a text of its own', async () => {
    const all = await offered()
    all.rejoinGame.mockRejectedValue(refusal('strange_new_code'))
    show()
    await all.rejoin.back()
    await flushPromises()
    expect(dialog()?.querySelector('[role=alert]')?.textContent).toBe('Request failed')
  })

  it('closing keeps the game, and the give-up button asks first', async () => {
    const all = await offered()
    show()
    await flushPromises()
    document.querySelector<HTMLButtonElement>('[role=dialog] .modal-head button')!.click()
    await flushPromises()
    expect([dialog(), all.rejoin.active?.game_id]).toEqual([null, 'g1'])
    all.rejoin.prompting = true
    await flushPromises()
    document.querySelector<HTMLButtonElement>('[role=dialog] .modal-actions button')!.click()
    expect(all.confirm.pending?.title).toBe('Give up this game?')
  })
})
