import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent } from 'vue'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { useGameStore } from '../../../game/gameStore'
import { i18n } from '../../../shared/locales'
import { useToastStore } from '../../../shared/toastStore'
import MatchFoundDialog from '../../../play/match/MatchFoundDialog.vue'
import { useMatchmakingStore } from '../../../play/match/matchmakingStore'
import { useAttentionStore } from '../../../shared/attentionStore'
import { fakeMatchSession, FakeMatchSocket, fakeRoom, rankedMatchId, type FakeMatchSession, type FakeRoom } from './matchFakes'

let session: FakeMatchSession
let room: FakeRoom
let log: string[]

vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))
vi.mock('../../../play/room/roomStore', () => ({ useRoomStore: () => room }))

const mounted: { unmount: () => void }[] = []
let pinia: Pinia
let router: Router

async function dialogWithMatch() {
  const attention = useAttentionStore()
  const alert = vi.spyOn(attention, 'alert').mockImplementation(() => undefined)
  const raise = vi.spyOn(attention, 'raise').mockImplementation(() => undefined)
  const store = useMatchmakingStore()
  useGameStore().build = 'b1'
  const wrapper = mount(MatchFoundDialog, { attachTo: document.body, global: { plugins: [pinia, i18n, router] } })
  mounted.push(wrapper)
  await store.search('2v2', 1500)
  session.emit('matchmakermatched', { ticket: store.ticket, match_id: rankedMatchId })
  await flushPromises()
  return { store, wrapper, alert, raise }
}

const dialog = () => document.body.querySelector('[role="dialog"]')
const bar = () => document.body.querySelector('[role="progressbar"]')!
const button = (text: string) => [...document.body.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!

beforeEach(async () => {
  vi.useFakeTimers()
  pinia = createPinia()
  setActivePinia(pinia)
  i18n.global.locale.value = 'en'
  log = []
  const socket = new FakeMatchSocket(log)
  session = fakeMatchSession(socket, log)
  room = fakeRoom(log)
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', name: 'lobby', component: defineComponent({ template: '<div />' }) },
      { path: '/rooms/:id', name: 'room', component: defineComponent({ template: '<div />' }) },
    ],
  })
  await router.push('/')
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  vi.useRealTimers()
})

describe('MatchFoundDialog', () => {
  it('asks for attention, counts down each second and declines by itself at 0', async () => {
    const { store, alert, raise } = await dialogWithMatch()
    expect(alert).toHaveBeenCalledWith('Match found!', 'Accept within 15s', true)
    expect(raise).toHaveBeenCalledTimes(1)
    expect(dialog()?.textContent).toContain('Your 2v2 game is ready. Accept to enter the room.')
    expect([bar().getAttribute('aria-valuenow'), bar().getAttribute('aria-valuemax')]).toEqual(['15', '15'])
    await vi.advanceTimersByTimeAsync(14_000)
    expect(bar().getAttribute('aria-valuenow')).toBe('1')
    expect(bar().getAttribute('aria-label')).toBe('Accept within 1s')
    expect(store.matched).not.toBeNull()
    await vi.advanceTimersByTimeAsync(1_000)
    expect(store.matched).toBeNull()
    expect(dialog()).toBeNull()
    expect(useToastStore().toasts.map((toast) => [toast.text, toast.kind])).toEqual([['You did not accept in time, so this match was cancelled', 'error']])
    expect(vi.getTimerCount()).toBe(1) // only the toast's own timer is left
  })

  it('accepts: leaves the joined room, joins the match and opens its room', async () => {
    const { store } = await dialogWithMatch()
    room.roomId = 'old.node-1'
    button('Accept').click()
    await flushPromises()
    expect(log.slice(-2)).toEqual(['leave', `join ${rankedMatchId}`])
    expect(router.currentRoute.value.name).toBe('room')
    expect(router.currentRoute.value.params.id).toBe(rankedMatchId)
    expect(store.matched).toBeNull()
    await vi.advanceTimersByTimeAsync(20_000)
    expect(useToastStore().toasts).toEqual([])
  })

  it('toasts a failed join', async () => {
    await dialogWithMatch()
    room.join.mockRejectedValueOnce(new Error('room_unavailable'))
    button('Accept').click()
    await flushPromises()
    expect(useToastStore().toasts.map((toast) => toast.text)).toEqual(['The room is no longer available'])
    expect(router.currentRoute.value.name).toBe('lobby')
  })

  it('tells a failed leave and still declines on time', async () => {
    const { store } = await dialogWithMatch()
    room.roomId = 'old.node-1'
    room.leave.mockRejectedValueOnce(new Error('network_error'))
    await vi.advanceTimersByTimeAsync(5_000)
    button('Accept').click()
    await flushPromises()
    expect(room.join).not.toHaveBeenCalled()
    expect(useToastStore().toasts.map((toast) => toast.text)).toEqual(['Network error'])
    await vi.advanceTimersByTimeAsync(1_000)
    expect(bar().getAttribute('aria-valuenow')).toBe('9')
    await vi.advanceTimersByTimeAsync(9_000)
    expect(store.matched).toBeNull()
    expect(useToastStore().toasts.map((toast) => toast.text)).toContain('You did not accept in time, so this match was cancelled')
  })

  it('declines when closed, and stops counting when unmounted', async () => {
    const first = await dialogWithMatch()
    button('Decline').click()
    await flushPromises()
    expect(first.store.matched).toBeNull()
    expect(room.join).not.toHaveBeenCalled()
    const second = await dialogWithMatch()
    first.wrapper.unmount()
    second.wrapper.unmount()
    await vi.advanceTimersByTimeAsync(20_000)
    expect(second.store.matched).not.toBeNull()
    expect(useToastStore().toasts).toEqual([])
  })
})
