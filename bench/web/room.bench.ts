// The room under load: a state of 8 seats, 40 spectators and 200 chat lines, delivered as match
// data and applied by the room store 1,000 times; and the room page's render after such a state.
// Prints medians in milliseconds.
import { it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { i18n } from '../../web/shared/locales'
import { routes } from '../../web/app/routes'
import RoomView from '../../web/pages/RoomView.vue'
import { OpCode, type RoomState } from '../../web/play/room/protocol'
import { useRoomStore } from '../../web/play/room/roomStore'
import { deliver, fakeSession, FakeRoomSocket, roomId, roomState, type FakeSession } from '../../web/tests/unit/support/roomFakes'

let session: FakeSession
vi.mock('../../web/net/sessionStore', () => ({ useSessionStore: () => session }))

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = sorted.length >> 1
  return sorted.length % 2 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2
}

function bigState(seq: number): RoomState {
  const seats = Array.from({ length: 8 }, (_, i) => ({ kind: 'human' as const, user_id: i === 0 ? 'me' : `p${i}`, name: `Player ${i}`, country: i % 10, color: i, team: i % 2, start: i }))
  const spectators = Array.from({ length: 40 }, (_, i) => ({ user_id: `s${i}`, name: `Watcher ${i}`, connected: true, spectator: true }))
  const chat = Array.from({ length: 200 }, (_, i) => ({ at: 1700000000000 + i * 1000, user_id: `p${i % 8}`, name: `Player ${i % 8}`, text: `第 ${i} 行：进攻右路 line ${i}` }))
  return roomState({
    seq,
    slots: seats,
    members: [...seats.map((s) => ({ user_id: s.user_id, name: s.name, connected: true, spectator: false })), ...spectators],
    ready: Object.fromEntries(seats.slice(1).map((s) => [s.user_id, { revision: 1 }])),
    map: { ...roomState().map, players: 8 },
    chat,
  })
}

it('applies a big room state 1,000 times and renders the room page after one', async () => {
  setActivePinia(createPinia())
  session = fakeSession(new FakeRoomSocket())
  const store = useRoomStore()
  await store.join(roomId)

  const applyRounds: number[] = []
  for (let round = 0; round < 7; round++) {
    const started = performance.now()
    for (let i = 1; i <= 1000; i++) deliver(session, roomId, OpCode.State, bigState(round * 1000 + i))
    applyRounds.push(performance.now() - started)
  }

  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(`/rooms/${roomId}`)
  const wrapper = mount(RoomView, { props: { id: roomId }, global: { plugins: [router, i18n] } })
  await flushPromises()
  const renders: number[] = []
  for (let i = 0; i < 30; i++) {
    const started = performance.now()
    deliver(session, roomId, OpCode.State, bigState(100000 + i))
    await nextTick()
    renders.push(performance.now() - started)
  }
  const rows = wrapper.findAll('tr.seat-row').length
  wrapper.unmount()
  console.log(`room state applied 1,000 times: median ${median(applyRounds).toFixed(1)} ms (${(median(applyRounds) / 1000).toFixed(3)} ms each)`)
  console.log(`room page render after a state (${rows} seat rows, 40 spectators, 200 chat lines): median ${median(renders).toFixed(2)} ms`)
})
