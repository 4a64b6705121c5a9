import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { i18n } from '../../../shared/locales'
import { routes } from '../../../app/routes'
import RoomView from '../../../pages/RoomView.vue'
import { OpCode } from '../../../play/room/protocol'
import { useRoomStore } from '../../../play/room/roomStore'
import { useToastStore } from '../../../shared/toastStore'
import { deliver, fakeSession, FakeRoomSocket, roomId, roomState, type FakeSession } from '../support/roomFakes'

let session: FakeSession
vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))

const mounted: { unmount: () => void }[] = []

/** The room page with the user "me" as a guest of host "u2", ready at revision 1. */
async function roomPage() {
  setActivePinia(createPinia())
  session = fakeSession(new FakeRoomSocket())
  const store = useRoomStore()
  await store.join(roomId)
  deliver(session, roomId, OpCode.State, roomState({ host_id: 'u2', ready: { me: { revision: 1 } } }))
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(`/rooms/${roomId}`)
  const wrapper = mount(RoomView, { props: { id: roomId }, global: { plugins: [router, i18n] } })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, router, store, toasts: () => useToastStore().toasts.map((toast) => toast.text) }
}

beforeEach(() => {
  i18n.global.locale.value = 'en'
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  vi.useRealTimers()
})

// The first mount loads the whole page: give it time on a busy machine.
describe('room page notices', { timeout: 30000 }, () => {
  it('tells a ready guest that the host changed the settings, but not right after an own seat change', async () => {
    const { wrapper, toasts } = await roomPage()
    deliver(session, roomId, OpCode.State, roomState({ seq: 2, revision: 2, host_id: 'u2', ready: { me: { revision: 1 } } }))
    await flushPromises()
    expect(toasts()).toEqual(['The room settings changed; ready up again'])
    useToastStore().toasts = []
    deliver(session, roomId, OpCode.State, roomState({ seq: 3, revision: 2, host_id: 'u2', ready: { me: { revision: 2 } } }))
    await flushPromises()
    await wrapper.find('tr.seat-own .seat-color button').trigger('click')
    const colour = document.querySelector<HTMLElement>('[role=option]:not([aria-disabled=true]):nth-child(3)')
    colour?.click()
    await flushPromises()
    expect((session.socket as FakeRoomSocket).ops(OpCode.Slot)).toHaveLength(1)
    deliver(session, roomId, OpCode.State, roomState({ seq: 4, revision: 3, host_id: 'u2', ready: { me: { revision: 2 } } }))
    await flushPromises()
    expect(toasts()).toEqual([])
  })

  it('says nothing of readiness when the room reopens after a game at a higher revision', async () => {
    const { toasts } = await roomPage()
    deliver(session, roomId, OpCode.State, roomState({ seq: 2, revision: 1, phase: 'playing', game_id: 'g1', host_id: 'u2', ready: { me: { revision: 1 } } }))
    await flushPromises()
    deliver(session, roomId, OpCode.State, roomState({ seq: 3, revision: 2, phase: 'open', game_id: 'g1', host_id: 'u2', ready: { me: { revision: 1 } } }))
    await flushPromises()
    expect(toasts()).toEqual([])
  })

  it('names the new host, and tells the user who became host', async () => {
    const { toasts } = await roomPage()
    deliver(session, roomId, OpCode.State, roomState({ seq: 2, host_id: 'me' }))
    await flushPromises()
    deliver(session, roomId, OpCode.State, roomState({ seq: 3, host_id: 'u2' }))
    await flushPromises()
    expect(toasts()).toEqual(['You are the host', '\u2068Two\u2069 is the new host'])
  })

  it('shows the reasons of a rejected start, an aborted start and a refusal nobody waited for', async () => {
    const { toasts, store } = await roomPage()
    deliver(session, roomId, OpCode.StartRejected, { reasons: ['map_mismatch', 'players_not_ready'] })
    deliver(session, roomId, OpCode.GameEnded, { game_id: 'g1', status: 'aborted', code: 'start_timeout', message: '' })
    deliver(session, roomId, OpCode.Error, { op: 6, code: 'not_in_room' })
    await flushPromises()
    expect(toasts()).toEqual([
      'The map is not installed；Some players are not ready',
      'Start failed: a player did not connect in time',
      'You are not in this room',
    ])
    expect(store.lastError).toBe('')
  })

  it('goes to the lobby with the reason when the room closes', async () => {
    const { toasts, router, store } = await roomPage()
    deliver(session, roomId, OpCode.RoomClosed, { reason: 'host_left' })
    await flushPromises()
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('lobby'), { timeout: 10000 })
    expect(toasts()).toEqual(['The host closed the room'])
    expect(store.room).toBeNull()
  })
})
