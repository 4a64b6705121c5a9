import { describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Session } from '@heroiclabs/nakama-js'
import ReplaysView from '../../pages/ReplaysView.vue'
import StatsView from '../../pages/StatsView.vue'
import type { GameRecord } from '../../account/stats/records'
import { gameClient } from '../../net/endpoint'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { mountedShellParts } from './support/shellParts'

const mounted = mountedShellParts()

const games = (n: number, replay: (i: number) => boolean): GameRecord[] =>
  Array.from({ length: n }, (_, i) => ({
    game_id: `g${i}`,
    status: 'finished',
    started_at: new Date(Date.UTC(2026, 0, 1, 12, 59 - i)).toISOString(),
    map_name: 'Snow Pass',
    map_sha256: 'a'.repeat(64),
    mode: 'normal',
    has_replay: replay(i),
    players: [{ user_id: 'u1', name: 'alice' }],
  }))

async function mountAt(path: string, view: object) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const session = useSessionStore()
  session.session = { user_id: 'u1', username: 'alice' } as Session
  vi.spyOn(session, 'current').mockResolvedValue({ user_id: 'u1' } as Session)
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(view, { global: { plugins: [router, i18n, pinia] } })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

describe('the replay list', () => {
  it('shows the empty placeholder and no "Load more" when the newest 20 games hold no replay', async () => {
    const history = vi.spyOn(rpcApi, 'history').mockResolvedValue({ games: games(20, () => false) as never[] })
    const wrapper = await mountAt('/replays', ReplaysView)
    expect(history).toHaveBeenCalledWith(expect.anything(), '', 0, 20)
    expect(wrapper.find('.empty-title').text()).toBe('No replays yet')
    expect(wrapper.text()).not.toContain('Load more')
  })

  it.each([
    // Each name stands isolated, so that no name turns the words after it around.
    ['en', ['alice', 'Tanya', 'Boris', 'Yuri'], '\u2068Tanya\u2069, \u2068Boris\u2069, and \u2068Yuri\u2069'],
    ['zh-CN', ['alice', '坦雅', '鲍里斯'], '\u2068坦雅\u2069和\u2068鲍里斯\u2069'],
    ['en', ['alice'], 'Snow Pass'],
  ])('names the other players of a game as %s joins a list', async (locale, names, expected) => {
    i18n.global.locale.value = locale as 'en' | 'zh-CN'
    const game = { ...games(1, () => true)[0]!, players: names.map((name, i) => ({ user_id: `u${i + 1}`, name })) }
    vi.spyOn(rpcApi, 'history').mockResolvedValue({ games: [game] as never[] })
    const wrapper = await mountAt('/replays', ReplaysView)
    expect(wrapper.find('.replay-what strong').text()).toBe(expected)
  })

  it('shows the error placeholder while no row is shown, and tries again', async () => {
    const history = vi.spyOn(rpcApi, 'history').mockRejectedValueOnce(new Error('network_error'))
    history.mockResolvedValueOnce({ games: games(3, (i) => i === 1) as never[] })
    const wrapper = await mountAt('/replays', ReplaysView)
    expect(wrapper.find('.empty-state.error .empty-title').text()).toBe('The statistics could not be loaded')
    await wrapper.find('.empty-state.error button').trigger('click')
    await flushPromises()
    expect(wrapper.findAll('.replay-row').map((row) => row.attributes('data-game'))).toEqual(['g1'])
  })
})

describe('another player\'s statistics', () => {
  it.each([
    ['no such user', () => Promise.resolve({ users: [] })],
    ['a failed lookup', () => Promise.reject(new Error('network_error'))],
  ])('shows "Player not found" for %s, and nothing else', async (_what, lookup) => {
    vi.spyOn(gameClient, 'getUsers').mockImplementation(lookup as never)
    const history = vi.spyOn(rpcApi, 'history')
    const wrapper = await mountAt('/stats/00000000-0000-4000-8000-000000000000', StatsView)
    expect(wrapper.find('.empty-title').text()).toBe('Player not found')
    expect(wrapper.find('a[href="/leaderboard"]').exists()).toBe(true)
    expect(wrapper.find('.games-table').exists()).toBe(false)
    expect(history).not.toHaveBeenCalled()
  })
})
