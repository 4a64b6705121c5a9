import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, reactive } from 'vue'
import { mount } from '@vue/test-utils'
import AnnouncementBar from '../../../play/lobby/AnnouncementBar.vue'
import { useLobbyPolling } from '../../../play/lobby/lobbyPolling'
import { i18n } from '../../../shared/locales'

describe('AnnouncementBar', () => {
  beforeEach(() => localStorage.clear())
  const bar = (updatedAt: number, level = 'info') =>
    mount(AnnouncementBar, { props: { announcement: { text: 'Servers restart at noon', level, updated_at: updatedAt } }, global: { plugins: [i18n] } })

  it('stays closed for the same announcement and opens for the next one', async () => {
    const first = bar(7, 'warn')
    expect([first.text(), first.classes()]).toEqual(['Servers restart at noon', ['announcement', 'warn']])
    await first.find('button').trigger('click')
    expect(first.find('.announcement').exists()).toBe(false)
    expect(localStorage.getItem('qelm.announcement.seen')).toBe('7')
    expect(bar(7).find('.announcement').exists()).toBe(false)
    expect(bar(8).find('.announcement').exists()).toBe(true)
  })

  it('shows nothing without an announcement, and reads an unreadable mark as none', () => {
    localStorage.setItem('qelm.announcement.seen', 'soon')
    expect(mount(AnnouncementBar, { props: {}, global: { plugins: [i18n] } }).find('.announcement').exists()).toBe(false)
    expect(bar(5).find('.announcement').exists()).toBe(true)
  })
})

describe('lobby timers', () => {
  let visibility: DocumentVisibilityState
  const setVisibility = (state: DocumentVisibilityState) => {
    visibility = state
    document.dispatchEvent(new Event('visibilitychange'))
  }

  beforeEach(() => {
    vi.useFakeTimers()
    visibility = 'visible'
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility)
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  it('refreshes every 5 s, every 2 min while watching, not while hidden, and at once on coming back; stats every 30 s', async () => {
    const lobby = reactive({ watching: false, refresh: vi.fn(async () => undefined), loadStats: vi.fn(async () => undefined) })
    const scope = effectScope()
    scope.run(() => useLobbyPolling(lobby))
    await vi.advanceTimersByTimeAsync(15000)
    expect(lobby.refresh).toHaveBeenCalledTimes(3)
    lobby.watching = true
    await vi.advanceTimersByTimeAsync(115000)
    expect([lobby.refresh.mock.calls.length, lobby.loadStats.mock.calls.length]).toEqual([3, 4])
    await vi.advanceTimersByTimeAsync(5000)
    expect(lobby.refresh).toHaveBeenCalledTimes(4)
    setVisibility('hidden')
    await vi.advanceTimersByTimeAsync(240000)
    expect([lobby.refresh.mock.calls.length, lobby.loadStats.mock.calls.length]).toEqual([4, 12])
    setVisibility('visible')
    await vi.advanceTimersByTimeAsync(0)
    expect(lobby.refresh).toHaveBeenCalledTimes(5)
    scope.stop()
    await vi.advanceTimersByTimeAsync(300000)
    expect([lobby.refresh.mock.calls.length, lobby.loadStats.mock.calls.length]).toEqual([5, 12])
  })
})
