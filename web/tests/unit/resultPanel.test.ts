import { describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Session } from '@heroiclabs/nakama-js'
import DesktopShell from '../../app/DesktopShell.vue'
import { useDesktopStore } from '../../shared/desktopStore'
import { useGameStore } from '../../game/gameStore'
import { useRoomStore } from '../../play/room/roomStore'
import { useSessionStore } from '../../net/sessionStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { useLastGameStore } from '../../account/replays/lastGameStore'
import type { GameRecord } from '../../account/stats/records'
import { mountedShellParts } from './support/shellParts'

const mounted = mountedShellParts()

function finished(extra: Partial<GameRecord> = {}): GameRecord {
  return {
    game_id: 'g1',
    status: 'finished',
    started_at: '2026-01-01T12:00:00Z',
    finished_at: '2026-01-01T12:21:05Z',
    map_name: 'Snow Pass',
    map_sha256: 'a'.repeat(64),
    mode: 'ranked',
    queue: '2v2',
    rating_delta: 12.6,
    result: { outcome: 'win' },
    players: [
      { user_id: 'u1', name: 'alice', result: { outcome: 'win' } },
      { user_id: 'u2', name: 'bob', result: { outcome: 'loss' } },
      { user_id: 'u3', name: 'eve', spectator: true },
    ],
    ...extra,
  }
}

async function shellWith(result: GameRecord) {
  window.__QELM__ = { invoke: async () => null, listen: async () => () => undefined }
  const pinia = createPinia()
  setActivePinia(pinia)
  useSessionStore().session = { user_id: 'u1', username: 'alice' } as Session
  const lastGame = useLastGameStore()
  lastGame.started(result.game_id)
  lastGame.result = result
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push('/maps')
  const wrapper = mount(DesktopShell, {
    slots: { default: () => h('p', { class: 'routed' }, 'page') },
    global: { plugins: [router, i18n, pinia] },
  })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, router, lastGame }
}

describe('the result panel', () => {
  it('covers the page with the outcome, the rating change and the players who played', async () => {
    const { wrapper } = await shellWith(finished())
    const panel = wrapper.find('.desk-cover .result')
    expect(panel.find('h2').text()).toBe('Win')
    expect(panel.find('h2').classes()).toContain('result-win')
    expect(panel.find('.result-head .hint').text()).toBe('Snow Pass · 2v2 · 21:05')
    expect(panel.find('.result-rating').text()).toBe('+13')
    const players = panel.findAll('.result-players li').map((li) => li.findAll('span:not(.avatar)').map((span) => span.text()))
    expect(players).toEqual([['alice', 'Win'], ['bob', 'Loss']])
    expect(panel.findAll('.result-actions button').map((b) => b.text())).toEqual(['Play again', 'View stats', 'Close'])
  })

  it('lists computer players, which have no account, each with its own outcome', async () => {
    const { wrapper } = await shellWith(finished({
      mode: 'normal',
      queue: undefined,
      players: [
        { user_id: 'u1', name: 'alice', result: { outcome: 'win' } },
        { user_id: '', name: 'AI (Hard)', result: { outcome: 'loss' } },
        { user_id: '', name: 'AI (Easy)', result: { outcome: 'win' } },
      ],
    }))
    const players = wrapper.findAll('.result-players li').map((li) => li.findAll('span:not(.avatar)').map((span) => span.text()))
    expect(players).toEqual([['alice', 'Win'], ['AI (Hard)', 'Loss'], ['AI (Easy)', 'Win']])
  })

  it('plays a 2v2 game again: the lobby opens and a 2v2 search is asked for', async () => {
    const { wrapper, router, lastGame } = await shellWith(finished({ has_replay: true }))
    expect(wrapper.findAll('.result-actions button').map((b) => b.text())).toEqual(['Play again', 'Watch replay', 'View stats', 'Close'])
    await wrapper.find('.result-actions .btn-primary').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('lobby'), { timeout: 5000 })
    expect([router.currentRoute.value.name, useDesktopStore().pendingSearch, lastGame.id, lastGame.result]).toEqual(['lobby', '2v2', '', null])
    expect(wrapper.find('.desk-cover').exists()).toBe(false)
  })

  it.each([
    ['r9', 'Back to the room', '/rooms/r9'],
    ['', 'Back to the lobby', '/lobby'],
  ])('a room game with room %j goes %s', async (roomId, label, path) => {
    const { wrapper, router } = await shellWith(finished({ queue: '', rating_delta: undefined, outcome: 'disputed' }))
    useRoomStore().roomId = roomId
    await flushPromises()
    expect(wrapper.find('.result-rating').exists()).toBe(false)
    expect(wrapper.find('.result h2').classes()).toContain('result-other')
    const primary = wrapper.find('.result-actions .btn-primary')
    expect(primary.text()).toBe(label)
    await primary.trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe(path), { timeout: 10000 })
  })

  it('stays away while the game phase is an error', async () => {
    const { wrapper } = await shellWith(finished())
    useGameStore().phase = 'error'
    await flushPromises()
    expect(wrapper.find('.result').exists()).toBe(false)
  })
})
