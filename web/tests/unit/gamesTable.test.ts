import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import GamesTable from '../../account/stats/GamesTable.vue'
import type { GameRecord } from '../../account/stats/records'
import { i18n } from '../../shared/locales'

// The opponents of a game: every other player, an account as a link to its statistics, a computer
// player (no account) as its name alone.
describe('the games table', () => {
  it('lists the other players, computer players as names without a link', async () => {
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [{ path: '/', component: { template: '<p/>' } }, { path: '/stats/:userId', name: 'stats-user', component: { template: '<p/>' } }],
    })
    await router.push('/')
    const game: GameRecord = {
      game_id: 'g1',
      status: 'finished',
      map_name: 'Twin Rivers',
      map_sha256: 'a'.repeat(64),
      mode: 'normal',
      players: [
        { user_id: 'u1', name: 'alice', result: { outcome: 'win' } },
        { user_id: 'u2', name: 'bob', result: { outcome: 'loss' } },
        { user_id: '', name: 'AI (Hard)', result: { outcome: 'loss' } },
        { user_id: '', name: 'AI (Easy)', result: { outcome: 'loss' } },
      ],
    }
    const wrapper = mount(GamesTable, { props: { games: [game], subject: 'u1' }, global: { plugins: [router, i18n] } })
    const cell = wrapper.find('.game-players')
    expect(cell.findAll('a').map((a) => [a.text(), a.attributes('href')])).toEqual([['bob', '/stats/u2']])
    expect(cell.findAll('.computer-player').map((span) => span.text())).toEqual(['AI (Hard)', 'AI (Easy)'])
  })
})
