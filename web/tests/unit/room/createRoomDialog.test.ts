import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { i18n } from '../../../shared/locales'
import { routes } from '../../../app/routes'
import CreateRoomDialog from '../../../play/room/CreateRoomDialog.vue'
import { fakeSession, FakeRoomSocket, type FakeSession } from '../support/roomFakes'

let session: FakeSession & { current: () => Promise<object>; username: string }
const calls: string[] = []
let known: Record<string, unknown> | null = null
let listed: Record<string, unknown>[] = []

vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))
vi.mock('../../../net/rpc', () => ({
  rpcApi: {
    mapGet: async (_s: unknown, sha256: string) => {
      calls.push(`get ${sha256}`)
      if (!known) throw new Error('not_found')
      return known
    },
    mapList: async () => {
      calls.push('list')
      return { maps: listed }
    },
  },
}))

async function dialog() {
  const router = createRouter({ history: createMemoryHistory(), routes })
  const wrapper = mount(CreateRoomDialog, { global: { plugins: [router, i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const shownMap = () => document.querySelector('.create-map strong')?.textContent

beforeEach(() => {
  setActivePinia(createPinia())
  session = Object.assign(fakeSession(new FakeRoomSocket()), { current: async () => ({}), username: 'Hana' })
  i18n.global.locale.value = 'en'
  localStorage.clear()
  calls.length = 0
  known = null
  listed = [{ sha256: 'f'.repeat(64), name: 'First', players: 2, game_modes: ['standard', 'teamgame'] }]
  document.body.innerHTML = ''
})

describe('CreateRoomDialog', () => {
  it('starts with the remembered map when the service has it ready, and the remembered type', async () => {
    localStorage.setItem('qelm.lastRoom', JSON.stringify({ mode: 'custom', map: 'a'.repeat(64) }))
    known = { sha256: 'a'.repeat(64), name: 'Remembered', players: 4, status: 'ready' }
    const wrapper = await dialog()
    expect(calls).toEqual([`get ${'a'.repeat(64)}`])
    expect(shownMap()).toBe('Remembered')
    expect(document.querySelector('.tabs .on')?.textContent).toBe('Custom game')
    expect(document.querySelector<HTMLInputElement>('input[maxlength="48"]')?.placeholder).toBe("Hana's room")
    wrapper.unmount()
  })

  it('takes the first listed map when the remembered one is not ready', async () => {
    localStorage.setItem('qelm.lastRoom', JSON.stringify({ mode: 'ranked', map: 'a'.repeat(64) }))
    known = { sha256: 'a'.repeat(64), name: 'Half uploaded', players: 4, status: 'pending' }
    const wrapper = await dialog()
    expect(calls).toEqual([`get ${'a'.repeat(64)}`, 'list'])
    expect(shownMap()).toBe('First')
    expect(document.querySelector('.tabs .on')?.textContent).toBe('Standard game')
    wrapper.unmount()
  })

  it('shows an empty frame, not a map picture, while no map is chosen', async () => {
    listed = []
    const wrapper = await dialog()
    expect(shownMap()).toBe('Choose map')
    expect(document.querySelector('.create-map img')).toBeNull()
    expect(document.querySelector('.create-map .create-map-none')).not.toBeNull()
    expect(document.querySelector<HTMLButtonElement>('.modal-actions .btn-primary')?.disabled).toBe(true)
    wrapper.unmount()
  })
})
