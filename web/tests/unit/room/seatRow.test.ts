import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { mount } from '@vue/test-utils'
import { i18n } from '../../../shared/locales'
import SeatRow from '../../../play/room/SeatRow.vue'
import { OpCode, type RoomSlot } from '../../../play/room/protocol'
import { useRoomStore } from '../../../play/room/roomStore'
import { deliver, fakeSession, FakeRoomSocket, roomId, roomState, type FakeSession } from '../support/roomFakes'

let session: FakeSession
vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))

const seat = (country: number, userId = 'u2'): RoomSlot => ({ kind: 'human', user_id: userId, name: 'Two', country, color: -1, team: -1, start: -2 })

beforeEach(() => {
  i18n.global.locale.value = 'en'
  setActivePinia(createPinia())
  session = fakeSession(new FakeRoomSocket())
})

describe('the seat row', () => {
  it.each([
    [-1, 'random', 'Random', false],
    [0, 'allied', 'Allies', true],
    [6, 'soviet', 'Soviets', true],
    [9, 'yuri', 'Yuri', true],
  ])('shows country %i with the emblem of its side, as text and as a control', async (country, side, title, icon) => {
    const store = useRoomStore()
    await store.join(roomId)
    deliver(session, roomId, OpCode.State, roomState({ slots: [seat(country, 'me'), seat(country)] }))
    // The own seat shows a control, another player's seat text: both carry the emblem.
    for (const index of [0, 1]) {
      const row = mount(
        { components: { SeatRow }, template: '<table><tbody><SeatRow :index="index" :seat="seat" /></tbody></table>', data: () => ({ index, seat: store.room!.slots[index] }) },
        { global: { plugins: [i18n] } },
      )
      const emblem = row.find('.seat-country .emblem')
      expect([emblem.classes(), emblem.attributes('title'), emblem.find('svg').exists()]).toEqual([['emblem', side], title, icon])
      row.unmount()
    }
  })
})
