import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { Session } from '@heroiclabs/nakama-js'
import { gameClient } from '../../net/endpoint'
import { useSessionStore } from '../../net/sessionStore'
import { useRoomStore } from '../../play/room/roomStore'
import PlayerActions from '../../play/social/PlayerActions.vue'
import PlayerCard from '../../play/social/PlayerCard.vue'
import { usePlayerCardStore } from '../../play/social/playerCardStore'
import { useSocialStore } from '../../play/social/socialStore'
import { routes } from '../../app/routes'
import { i18n } from '../../shared/locales'
import { mountedShellParts } from './support/shellParts'
import { token } from './support/tokens'

const mounted = mountedShellParts()
const room = '33333333-3333-4333-8333-333333333333.node-1'

beforeEach(() => {
  setActivePinia(createPinia())
  const session = useSessionStore()
  session.session = Session.restore(token('me', Date.now() + 3600000), token('me', Date.now() + 86400000))
})

function routerAt() {
  const router = createRouter({ history: createMemoryHistory(), routes })
  return router
}

async function mountCard() {
  const wrapper = mount(PlayerCard, { global: { plugins: [routerAt(), i18n] }, attachTo: document.body })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

const body = () => document.body.textContent?.replace(/\s+/g, ' ') ?? ''

describe('the player card', () => {
  it('shows the looked-up name, presence, rounded standings and the win rate', async () => {
    vi.spyOn(gameClient, 'getUsers').mockResolvedValue({ users: [{ id: 'u-tanya', username: 'Tanya' }] })
    vi.spyOn(gameClient, 'rpc').mockImplementation(async (_s, id) =>
      id === 'stats.standings'
        ? { id, payload: { standings: [{ queue: '1v1', rating: 1512.6, rank: 4 }] } }
        : { id, payload: { games: 8, wins: 3, losses: 5 } },
    )
    useSocialStore().presence['u-tanya'] = 'in_game'
    await mountCard()
    usePlayerCardStore().open('u-tanya', 'tanya_old')
    await flushPromises()
    expect(document.querySelector('.modal h2')?.textContent).toBe('Tanya')
    expect(body()).toContain('In game')
    const facts = [...document.querySelectorAll('.player-facts > div')].map((fact) => [
      fact.querySelector('dt')?.textContent,
      fact.querySelector('dd')?.textContent,
    ])
    expect(facts).toEqual([
      ['1v1', '1513 · #4'],
      ['Games', '8'],
      ['Win rate', '38%'],
    ])
  })

  it.each([
    ['no such user', async () => ({ users: [] }), 'Known', 'Player not found'],
    ['a failed lookup with a known name', async () => Promise.reject(new TypeError('offline')), 'Known', 'Known'],
    ['a failed lookup without a name', async () => Promise.reject(new TypeError('offline')), '', 'Player not found'],
  ])('%s', async (_name, lookup, knownName, shown) => {
    vi.spyOn(gameClient, 'getUsers').mockImplementation(lookup as never)
    vi.spyOn(gameClient, 'rpc').mockRejectedValue(new TypeError('offline'))
    await mountCard()
    usePlayerCardStore().open('u-x', knownName)
    await flushPromises()
    expect(body()).toContain(shown)
  })

  it("drops the answers for a player whose card was replaced", async () => {
    const answers: ((value: { users: { id: string; username: string }[] }) => void)[] = []
    vi.spyOn(gameClient, 'getUsers').mockImplementation(() => new Promise((resolve) => answers.push(resolve)))
    vi.spyOn(gameClient, 'rpc').mockRejectedValue(new TypeError('offline'))
    await mountCard()
    const card = usePlayerCardStore()
    card.open('u-a', 'Alice')
    await flushPromises()
    card.open('u-b', 'Bob')
    await flushPromises()
    answers[1]!({ users: [{ id: 'u-b', username: 'Bobby' }] })
    answers[0]!({ users: [{ id: 'u-a', username: 'Alicia' }] })
    await flushPromises()
    expect(document.querySelector('.modal h2')?.textContent).toBe('Bobby')
    card.close()
    await flushPromises()
    expect(document.querySelector('.modal')).toBeNull()
  })
})

describe('player actions', () => {
  async function actions(userId: string, setUp: () => void = () => undefined) {
    setUp()
    const router = routerAt()
    await router.push('/lobby')
    const wrapper = mount(PlayerActions, { props: { userId, name: 'Tanya' }, global: { plugins: [router, i18n] } })
    mounted.push(wrapper)
    await flushPromises()
    return { wrapper, router, labels: wrapper.findAll('button, span').map((element) => element.text()) }
  }

  const friend = (state: number) => () => {
    useSocialStore().friends = [{ user: { id: 'u-t', username: 'Tanya' }, state }]
  }

  /** The user is in a room of this type with these members. */
  const inRoom = (mode: string, members: string[]) => {
    const store = useRoomStore()
    store.roomId = room
    store.room = { mode, members: members.map((id) => ({ user_id: id, name: id, spectator: false })) } as unknown as typeof store.room
  }

  it.each([
    ['a stranger', friend(-1), ['Add friend', 'View stats', 'Block']],
    ['a player who asked', friend(2), ['Accept request', 'View stats', 'Block']],
    ['a player asked', friend(1), ['Request sent', 'View stats', 'Block']],
    ['a friend', friend(0), ['Message', 'View stats', 'Block']],
    ['a blocked player', friend(3), ['View stats', 'Unblock']],
    [
      'a friend in a room, the user in none',
      () => {
        friend(0)()
        Object.assign(useSocialStore(), { presence: { 'u-t': 'room' }, rooms: { 'u-t': room } })
      },
      ['Join their room', 'Message', 'View stats', 'Block'],
    ],
    [
      'an online friend while the user is in a room',
      () => {
        friend(0)()
        useSocialStore().presence['u-t'] = 'online'
        useRoomStore().roomId = room
      },
      ['Invite to room', 'Message', 'View stats', 'Block'],
    ],
    [
      'an online friend already in the user\'s room',
      () => {
        friend(0)()
        Object.assign(useSocialStore(), { presence: { 'u-t': 'room' }, rooms: { 'u-t': room } })
        inRoom('normal', ['me', 'u-t'])
      },
      ['Message', 'View stats', 'Block'],
    ],
    [
      'an online friend while the user is in a ranked room',
      () => {
        friend(0)()
        useSocialStore().presence['u-t'] = 'online'
        inRoom('ranked', ['me'])
      },
      ['Message', 'View stats', 'Block'],
    ],
    [
      'an offline friend while the user is in a room',
      () => {
        friend(0)()
        useRoomStore().roomId = room
      },
      ['Message', 'View stats', 'Block'],
    ],
  ])('for %s', async (_name, setUp, expected) => {
    const { labels } = await actions('u-t', setUp)
    expect(labels).toEqual(expected)
  })

  it("offers only the statistics on the user's own card", async () => {
    const { labels } = await actions('me')
    expect(labels).toEqual(['View stats'])
  })

  it('announces a navigation before it moves, and opens the conversation through the friends route', async () => {
    const { wrapper, router } = await actions('u-t', friend(0))
    const push = vi.spyOn(router, 'push')
    await wrapper.findAll('button')[0]!.trigger('click')
    expect(wrapper.emitted('navigated')).toHaveLength(1)
    expect(push).toHaveBeenCalledWith({ name: 'friends', query: { chat: 'u-t' } })
  })
})
