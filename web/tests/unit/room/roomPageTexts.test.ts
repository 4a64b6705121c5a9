// What the room page says about readiness: the all-ready line only while the room is open, and a
// ready guest's button that names its action rather than repeating the seat's state.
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
import { deliver, fakeSession, FakeRoomSocket, roomId, roomState, type FakeSession } from '../support/roomFakes'

let session: FakeSession
vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))

const mounted: { unmount: () => void }[] = []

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
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(`/rooms/${roomId}`)
  const wrapper = mount(RoomView, { props: { id: roomId }, global: { plugins: [router, i18n] } })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

beforeEach(() => {
  i18n.global.locale.value = 'en'
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
})

describe('the room page on readiness', { timeout: 30000 }, () => {
  it.each([
    ['open', true],
    ['connecting', false],
    ['playing', false],
  ] as const)('with everyone ready and the phase %s, the all-ready line shows: %s', async (phase, shown) => {
    const wrapper = await roomPage({ phase, ready: { u2: { revision: 1 } } })
    expect(wrapper.find('.room-summary').text().includes('Everyone is ready')).toBe(shown)
  })

  it("a ready guest's button says what it does, not the seat's state", async () => {
    const wrapper = await roomPage({ host_id: 'u2', ready: { me: { revision: 1 } }, map_status: { me: 'installed' } })
    const badge = wrapper.find('.seat-row[data-seat="0"] .badge').text()
    const button = wrapper.find('.room-ready').text()
    expect([badge, button]).toEqual(['Ready', 'Cancel ready'])
    const notReady = await roomPage({ host_id: 'u2', map_status: { me: 'installed' } })
    expect([notReady.find('.seat-row[data-seat="0"] .badge').text(), notReady.find('.room-ready').text()]).toEqual(['Not ready', 'Ready'])
  })
})

describe('the room page on numbers', { timeout: 30000 }, () => {
  it.each([
    ['en', 'Options · Faster · $10,000'],
    ['zh-CN', '选项 · 更快 · $10,000'],
  ] as const)('the options summary groups the credits as %s does', async (locale, summary) => {
    i18n.global.locale.value = locale
    const wrapper = await roomPage({ options: { ...roomState({}).options, game_speed: 1, credits: 10000 } as never })
    expect(wrapper.find('.room-options summary').text()).toBe(summary)
  })
})
