// The own statistics page against a network with real timing: another user signs in while it is
// open, or signs out, with the previous user's answers still on their way.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import StatsView from '../../pages/StatsView.vue'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { useToastStore } from '../../shared/toastStore'
import { mountedShellParts } from './support/shellParts'
import { holdHttpProcedures, timedSession, type TimedSession } from './support/timedSession'

let session: TimedSession
vi.mock('../../net/sessionStore', () => ({ useSessionStore: () => session }))

const mounted = mountedShellParts()
const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)

/** A finished game of `user` on the map `map`, won or lost. */
const game = (id: string, user: string, map: string, outcome: 'win' | 'loss') => ({
  game_id: id,
  status: 'finished',
  started_at: '2026-01-01T12:00:00Z',
  finished_at: '2026-01-01T12:20:00Z',
  map_name: map,
  map_sha256: 'a'.repeat(64),
  mode: 'normal',
  players: [{ user_id: user, name: user, result: { outcome } }],
})

/** Answers the page's three calls for `user`: history, standings, summary. */
async function answerFor(user: string, games: object[], rating: number) {
  const mine = (name: string) => session.waiting(`http ${name}`).find((call) => call.user === user)!
  mine('stats.history').answer({ games })
  await pass(0)
  mine('stats.standings').answer({ standings: [{ queue: '1v1', rating, rank: 1, wins: 1, losses: 0, games: 1 }] })
  await pass(0)
  mine('stats.summary').answer({ games: games.length, wins: 1, losses: 0, draws: 0, seconds: 60, maps: [] })
  await pass(0)
}

async function ownStats() {
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push('/stats')
  const wrapper = mount(StatsView, { global: { plugins: [router, i18n] } })
  mounted.push(wrapper)
  await pass(0)
  return wrapper
}

const shown = (wrapper: Awaited<ReturnType<typeof ownStats>>) => ({
  maps: wrapper.findAll('tr[data-game] td:nth-child(2)').map((cell) => cell.text()),
  standing: wrapper.find('[data-card="standing"] strong').text(),
})

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  localStorage.clear()
  session = timedSession('me')
  holdHttpProcedures(session)
})

afterEach(() => {
  vi.useRealTimers()
})

describe('the own statistics page when the user changes', () => {
  it('shows the figures of the user who signed in instead of the previous one\'s', async () => {
    const wrapper = await ownStats()
    await answerFor('me', [game('g1', 'me', 'Snow Pass', 'win')], 1600)
    expect(shown(wrapper)).toEqual({ maps: ['Snow Pass'], standing: '1600 #1' })
    session.signIn('other')
    await pass(0)
    await answerFor('other', [game('g2', 'other', 'Dune Pass', 'loss')], 1400)
    expect(shown(wrapper)).toEqual({ maps: ['Dune Pass'], standing: '1400 #1' })
  })

  it('drops the previous user\'s answers that arrive after the change', async () => {
    const wrapper = await ownStats()
    const late = session.next('http stats.history')
    session.signIn('other')
    await pass(0)
    late.answer({ games: [game('g1', 'me', 'Snow Pass', 'win')] })
    await pass(0)
    await answerFor('other', [game('g2', 'other', 'Dune Pass', 'loss')], 1400)
    expect(shown(wrapper)).toEqual({ maps: ['Dune Pass'], standing: '1400 #1' })
  })

  it('clears the figures when the user signs out, without an error', async () => {
    const wrapper = await ownStats()
    await answerFor('me', [game('g1', 'me', 'Snow Pass', 'win')], 1600)
    session.endSession()
    await pass(0)
    expect([shown(wrapper).maps, wrapper.find('[data-card="games"] strong').text(), useToastStore().toasts]).toEqual([[], '0', []])
  })
})
