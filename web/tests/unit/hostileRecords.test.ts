// Records other players shape, as the service passes them on: the statistics, replay and
// leaderboard pages show what parses and skip the rest, and never hang or throw on the rest.
import { describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Session } from '@heroiclabs/nakama-js'
import LeaderboardView from '../../pages/LeaderboardView.vue'
import StatsView from '../../pages/StatsView.vue'
import { useLastGameStore } from '../../account/replays/lastGameStore'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { mountedShellParts } from './support/shellParts'

const mounted = mountedShellParts()

const record = (id: string, extra: object = {}) => ({
  game_id: id,
  status: 'finished',
  started_at: '2026-01-01T12:00:00Z',
  finished_at: '2026-01-01T12:20:00Z',
  map_name: 'Snow Pass',
  map_sha256: 'a'.repeat(64),
  mode: 'normal',
  players: [{ user_id: 'u1', name: 'alice', result: { outcome: 'win' } }],
  ...extra,
})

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

describe('game records that do not parse', () => {
  const broken = [null, record('g-no-players', { players: undefined }), record('g-null-players', { players: null }), 7, 'x', record('', {})]

  it('are skipped on the statistics page, the rest shown', async () => {
    vi.spyOn(rpcApi, 'history').mockResolvedValue({ games: [record('g1'), ...broken, record('g2')] as never[] })
    vi.spyOn(rpcApi, 'standings').mockResolvedValue({ standings: [null, { queue: '1v1' }, 5] as never[] })
    vi.spyOn(rpcApi, 'summary').mockResolvedValue({ games: 'many', maps: null })
    const wrapper = await mountAt('/stats', StatsView)
    expect(wrapper.findAll('tbody tr[data-game], tbody tr').length).toBeGreaterThanOrEqual(2)
    expect(wrapper.text()).toContain('Snow Pass')
    expect(wrapper.text()).not.toContain('The statistics could not be loaded')
  })

  it('do not stop the last-game look-up from finding its game', async () => {
    setActivePinia(createPinia())
    const session = useSessionStore()
    vi.spyOn(session, 'current').mockResolvedValue({ user_id: 'u1' } as Session)
    vi.spyOn(rpcApi, 'history').mockResolvedValue({ games: [null, record('g-none', { players: undefined }), record('g7', { result: { outcome: 'win' } })] as never[] })
    const last = useLastGameStore()
    last.started('g7')
    await last.check()
    expect(last.result?.game_id).toBe('g7')
  })
})

describe('a leaderboard season that is no small whole number', () => {
  it.each([20_000_000, 2 ** 32, -3, 2.5, '4', null])('season %s reads as none and offers season 1 only', async (season) => {
    vi.spyOn(rpcApi, 'leaderboard').mockResolvedValue({
      records: [{ user_id: 'u2', name: 'bob', rank: 1, rating: 1600, games: 3, wins: 2, losses: 1 }, null, { name: 'no id' }] as never[],
      me: null,
      season: season as number,
    })
    const started = performance.now()
    const wrapper = await mountAt('/leaderboard', LeaderboardView)
    expect(performance.now() - started).toBeLessThan(5000)
    // The season choice (a drawn select) holds one option per season it offers.
    expect(wrapper.findAll('.board-pick .select-ghost').map((option) => option.text())).toEqual(['Season 1'])
    expect(wrapper.text()).toContain('bob')
  })
})
