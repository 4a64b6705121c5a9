import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { i18n } from '../../../shared/locales'
import { routes } from '../../../app/routes'
import RoomView from '../../../pages/RoomView.vue'
import { useGameStore } from '../../../game/gameStore'
import { OpCode, type RoomState } from '../../../play/room/protocol'
import { useRoomStore } from '../../../play/room/roomStore'
import { useRejoinStore } from '../../../play/rejoin/rejoinStore'
import { deliver, fakeSession, FakeRoomSocket, roomId, roomState, type FakeSession } from '../support/roomFakes'

let session: FakeSession
vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))

const mounted: { unmount: () => void }[] = []

/** The room page with the map installed and the engine ready; `fields` shape the room. */
async function roomPage(fields: Partial<RoomState>) {
  setActivePinia(createPinia())
  session = fakeSession(new FakeRoomSocket())
  const store = useRoomStore()
  const game = useGameStore()
  vi.spyOn(game, 'init').mockResolvedValue({ ready: true })
  vi.spyOn(game, 'identify').mockResolvedValue('b1')
  vi.spyOn(game, 'ensureMap').mockResolvedValue(true)
  game.build = 'b1'
  game.resources = { ready: true }
  await store.join(roomId)
  deliver(session, roomId, OpCode.State, roomState(fields))
  const rejoin = useRejoinStore()
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(`/rooms/${roomId}`)
  const wrapper = mount(RoomView, { props: { id: roomId }, global: { plugins: [router, i18n] } })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, store, rejoin, sent: (op: number) => (session.socket as FakeRoomSocket).ops(op) }
}

beforeEach(() => {
  i18n.global.locale.value = 'en'
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
})

// The first mount loads the whole page: give it time on a busy machine.
describe('a game left under way, seen from the room page', { timeout: 30000 }, () => {
  it.each([
    ['a guest gets ready', { host_id: 'u2' }, '.room-ready', OpCode.Ready],
    ['the host starts', { host_id: 'me', ready: { u2: { revision: 1 } } }, '.room-start', OpCode.Start],
  ])('%s only once the old game is given up', async (_what, fields, button, op) => {
    const { wrapper, rejoin, sent } = await roomPage(fields)
    const clear = vi.spyOn(rejoin, 'clearForNewGame').mockResolvedValue(false)
    await wrapper.find(button).trigger('click')
    await flushPromises()
    expect(clear).toHaveBeenCalledTimes(1)
    expect(sent(op)).toHaveLength(0)
    clear.mockResolvedValue(true)
    await wrapper.find(button).trigger('click')
    await flushPromises()
    expect(sent(op)).toHaveLength(1)
  })

  it('a ready guest gets unready without being asked', async () => {
    const { wrapper, rejoin, sent } = await roomPage({ host_id: 'u2', ready: { me: { revision: 1 } } })
    const clear = vi.spyOn(rejoin, 'clearForNewGame')
    await wrapper.find('.room-ready').trigger('click')
    await flushPromises()
    expect(clear).not.toHaveBeenCalled()
    expect(sent(OpCode.Ready)).toHaveLength(1)
  })

  it('offers going back and giving up in the phase banner while the offered game is the room\'s', async () => {
    const { wrapper, rejoin } = await roomPage({ phase: 'playing', game_id: 'g1' })
    const banner = () => wrapper.find('.phase-banner')
    expect(banner().findAll('button')).toHaveLength(0)
    rejoin.active = { game_id: 'g0', map_name: 'Map' }
    await flushPromises()
    expect(banner().findAll('button')).toHaveLength(0)
    rejoin.active = { game_id: 'g1', map_name: 'Map' }
    await flushPromises()
    expect(banner().findAll('button').map((b) => b.text())).toEqual(['Back to the game', 'Give up game'])
    const back = vi.spyOn(rejoin, 'back').mockResolvedValue()
    const giveUp = vi.spyOn(rejoin, 'giveUp').mockResolvedValue(false)
    await banner().findAll('button')[0]!.trigger('click')
    await banner().findAll('button')[1]!.trigger('click')
    expect(back).toHaveBeenCalledTimes(1)
    expect(giveUp).toHaveBeenCalledTimes(1)
  })
})
