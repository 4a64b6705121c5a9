import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { DOMWrapper, flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Component } from 'vue'
import MapThumb from '../../../game/maps/MapThumb.vue'
import MapUploadButton from '../../../game/maps/MapUploadButton.vue'
import MapDropZone from '../../../game/maps/MapDropZone.vue'
import MapPicker from '../../../game/maps/MapPicker.vue'
import MapDetails from '../../../game/maps/MapDetails.vue'
import MapLibraryView from '../../../pages/MapLibraryView.vue'
import { useToastStore } from '../../../shared/toastStore'
import { i18n } from '../../../shared/locales'
import { mountedShellParts } from '../support/shellParts'
import type { MapRecord } from '../../../game/maps/records'

const fake = vi.hoisted(() => ({
  upload: null as null | ((file: Blob, onProgress: (p: number) => void) => Promise<unknown>),
  uploads: [] as string[],
  rpc: new Map<string, (payload: Record<string, unknown>) => Promise<unknown>>(),
  rpcCalls: [] as [string, Record<string, unknown>][],
}))

vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => ({ current: async () => ({ token: 't' }) }) }))
vi.mock('../../../game/gameStore', () => ({
  useGameStore: () => ({
    uploadMap: async (file: File, onProgress: (p: number) => void) => {
      fake.uploads.push(file.name)
      return fake.upload!(file, onProgress)
    },
  }),
}))
vi.mock('../../../net/rpc', () => {
  const call = (id: string) => async (_s: unknown, payload: Record<string, unknown>) => {
    fake.rpcCalls.push([id, payload])
    return fake.rpc.get(id)!(payload)
  }
  return {
    rpcApi: {
      mapLibrary: call('map.library'),
      mapList: (s: unknown, search: string, offset: number, limit: number, mode: string) => call('map.list')(s, { search, offset, limit, mode }),
    },
  }
})

const mounted = mountedShellParts()

function mountPart(component: Component, props: Record<string, unknown> = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: { template: '<div />' } },
      { path: '/maps', name: 'maps', component: { template: '<div />' } },
      { path: '/replays', name: 'replays', component: { template: '<div />' } },
      { path: '/stats/:userId', name: 'stats-user', component: { template: '<div />' } },
    ],
  })
  const wrapper = mount(component, { props, attachTo: document.body, global: { plugins: [i18n, pinia, router] } })
  mounted.push(wrapper)
  return wrapper
}

const record = (name: string, extra: Partial<MapRecord> = {}): MapRecord => ({
  sha256: Array.from(name.toLowerCase(), (c) => (c.charCodeAt(0) % 16).toString(16)).join('').padEnd(64, '0').slice(0, 64),
  name,
  players: 4,
  ...extra,
})

/** A promise whose settling the test decides. */
function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

/** The page, where dialogs teleport to. */
const page = () => new DOMWrapper(document.body)

const toastTexts = () => useToastStore().toasts.map((toast) => [toast.kind, toast.text])

beforeEach(() => {
  fake.upload = null
  fake.uploads = []
  fake.rpc.clear()
  fake.rpcCalls = []
})

describe('MapThumb', () => {
  it('shows the service picture, falls back on failure and tries again for another digest', async () => {
    const wrapper = mountPart(MapThumb, { sha: 'a'.repeat(64), theater: 'DESERT', alt: 'Lake' })
    const img = () => wrapper.find('img')
    expect(img().attributes('src')).toContain(`/qelm/maps/thumb?sha256=${'a'.repeat(64)}&cors=1`)
    expect(img().attributes()).toMatchObject({ loading: 'lazy', crossorigin: 'anonymous', alt: 'Lake' })
    await img().trigger('error')
    expect(img().attributes('src')).toMatch(/img\/map-snow\.svg$/)
    expect(img().classes()).toEqual(['map-thumb', 'map-preview', 'theater-desert'])
    await wrapper.setProps({ sha: 'b'.repeat(64) })
    expect(img().attributes('src')).toContain('b'.repeat(64))
  })

  it.each([
    ['LUNAR', 'theater-lunar'],
    ['NewUrban', 'theater-newurban'],
    ['x modal-backdrop', 'theater-snow'],
    ['snow theater-desert', 'theater-snow'],
    ['', 'theater-snow'],
  ])('a map of theater "%s" is tinted %s and gets no other class', (theater, tint) => {
    const wrapper = mountPart(MapThumb, { theater })
    expect(wrapper.find('img').classes()).toEqual(['map-thumb', 'map-preview', tint])
  })

  it('without a digest shows the snow picture', () => {
    const wrapper = mountPart(MapThumb, {})
    expect(wrapper.find('img').classes()).toContain('theater-snow')
    expect(wrapper.find('img').attributes('alt')).toBe('')
  })
})

describe('MapUploadButton', () => {
  async function choose(wrapper: ReturnType<typeof mountPart>, name = 'lake.map') {
    const input = wrapper.find('input').element as HTMLInputElement
    Object.defineProperty(input, 'files', { value: [new File(['x'], name)], configurable: true })
    await wrapper.find('input').trigger('change')
    return input
  }

  it('shows the progress, emits the map and is ready for the same file again', async () => {
    const done = deferred<MapRecord>()
    let report: (p: number) => void = () => undefined
    fake.upload = (_file, onProgress) => {
      report = onProgress
      return done.promise
    }
    const wrapper = mountPart(MapUploadButton)
    expect(wrapper.text()).toBe('Upload custom map')
    const input = await choose(wrapper)
    expect(wrapper.text()).toBe('Uploading… 0%')
    expect(input.disabled).toBe(true)
    report(0.426)
    await flushPromises()
    expect(wrapper.text()).toBe('Uploading… 43%')
    done.resolve(record('Lake'))
    await flushPromises()
    expect(wrapper.emitted('uploaded')).toEqual([[record('Lake')]])
    expect(wrapper.text()).toBe('Upload custom map')
    expect(input.disabled).toBe(false)
  })

  it.each([
    [new Error('map_too_large'), 'Map files are limited to 8 MiB'],
    [new Response('{"message":"map_offset"}', { status: 400 }), 'Map upload got out of step; try again'],
    [new Error('Some Text'), 'Request failed'],
  ])('a failure shows its text (%#)', async (failure, text) => {
    fake.upload = async () => {
      throw failure
    }
    const wrapper = mountPart(MapUploadButton)
    await choose(wrapper)
    await flushPromises()
    expect(toastTexts()).toEqual([['error', text]])
    expect(wrapper.emitted('uploaded')).toBeUndefined()
    expect(wrapper.text()).toBe('Upload custom map')
  })
})

describe('MapDropZone', () => {
  function dropBridge(read: (path: string) => Promise<unknown>) {
    const handlers: Record<string, (e: { event: string; payload: unknown }) => void> = {}
    const calls: string[] = []
    window.__QELM__ = {
      invoke: async (command, args) => {
        calls.push(`${command} ${(args as { path: string }).path}`)
        return read((args as { path: string }).path)
      },
      listen: async (event, handler) => {
        handlers[event] = handler
        return () => undefined
      },
    }
    const fire = (event: string, payload: unknown = null) => handlers[`shell://${event}`]!({ event, payload })
    return { calls, fire }
  }

  it('uploads dropped files one after the other and reports each failure by name', async () => {
    const { calls, fire } = dropBridge(async (path) => {
      if (path.endsWith('.txt')) throw 'invalid_map'
      if (path.includes('gone')) throw 'No such file or directory (os error 2)'
      return [1, 2, 3]
    })
    const first = deferred<MapRecord>()
    const results = [first.promise, Promise.resolve(record('Second'))]
    fake.upload = () => results.shift()!
    const wrapper = mountPart(MapDropZone)
    await flushPromises()
    expect(wrapper.text()).toBe('Drop a map file on the window to upload it')
    fire('drag-enter')
    await flushPromises()
    expect(wrapper.classes()).toContain('over')
    expect(wrapper.text()).toBe('Release to upload the map')
    fire('drag-drop', { paths: ['C:\\maps\\one.map', '/home/u/notes.txt', '/home/u/two.yrm', '/gone/x.map'], position: { x: 0, y: 0 } })
    await flushPromises()
    expect(wrapper.classes()).toEqual(['map-drop', 'busy'])
    expect(calls).toEqual(['qelm_read_dropped_map C:\\maps\\one.map'])
    first.resolve(record('First'))
    await flushPromises()
    expect(calls).toHaveLength(4)
    expect(fake.uploads).toEqual(['one.map', 'two.yrm'])
    expect(wrapper.emitted('uploaded')).toEqual([[record('First')], [record('Second')]])
    expect(toastTexts()).toEqual([
      ['error', '\u2068notes.txt\u2069: Invalid map'],
      ['error', '\u2068x.map\u2069: Request failed'],
    ])
    expect(wrapper.classes()).toEqual(['map-drop'])
  })
})

describe('MapPicker', () => {
  it('loads on opening, 300 ms after typing and at once for a tag; choices below minPlayers are disabled', async () => {
    vi.useFakeTimers()
    fake.rpc.set('map.list', async () => ({ maps: [record('Duo', { players: 2 }), record('Octo', { players: 8, width: 90, height: 70, official: true })] }))
    const wrapper = mountPart(MapPicker, { minPlayers: 4 })
    await flushPromises()
    expect(fake.rpcCalls).toEqual([['map.list', { search: '', offset: 0, limit: 50, mode: '' }]])
    const rows = page().findAll('.map-row')
    expect(rows.map((row) => row.find('.muted').text())).toEqual(['2 players · Only you · Standard', '8 players · 90 × 70 · Standard'])
    expect(rows.map((row) => row.find('button').attributes('disabled') !== undefined)).toEqual([true, false])
    await rows[1]!.find('button').trigger('click')
    expect(wrapper.emitted('pick')).toEqual([[record('Octo', { players: 8, width: 90, height: 70, official: true })]])

    await page().find('input[type=search]').setValue('  oc ')
    await vi.advanceTimersByTimeAsync(299)
    expect(fake.rpcCalls).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(fake.rpcCalls[1]).toEqual(['map.list', { search: 'oc', offset: 0, limit: 50, mode: '' }])
    await wrapper.setProps({ minPlayers: 6 })
    expect(fake.rpcCalls).toHaveLength(3)
    vi.useRealTimers()
  })

  it('a failed load offers a retry', async () => {
    const answers = [Promise.reject(new Response('', { status: 503 })), Promise.resolve({ maps: [] })]
    fake.rpc.set('map.list', () => answers.shift()!)
    mountPart(MapPicker, {})
    await flushPromises()
    expect(page().text()).toContain('The maps could not be loaded')
    expect(toastTexts()[0]![0]).toBe('error')
    await page().find('.empty-state button').trigger('click')
    await flushPromises()
    expect(page().text()).toContain('No maps yet. Upload a map file (.map / .yrm / .mpr).')
  })
})

describe('MapDetails', () => {
  it('lists the facts in order and emits create', async () => {
    const map = record('Lake', {
      uploader: 'Ann',
      uploader_id: 'u-1',
      created_at: '2026-01-02T03:04:05Z',
      plays: 12345,
      unique_players: 77,
      game_modes: ['navalwar', 'standard'],
      width: 100,
      height: 80,
      theater: 'lunar',
      mine: true,
      public: true,
    })
    const wrapper = mountPart(MapDetails, { map })
    const labels = wrapper.findAll('dt').map((dt) => dt.text())
    expect(labels).toEqual(['Uploader', 'Uploaded', 'Games', 'Players', 'Last played', 'Recommended', 'Mode', 'Size', 'Terrain', 'My uploads'])
    const values = wrapper.findAll('dd').map((dd) => dd.text())
    expect(values[0]).toBe('Ann')
    expect(wrapper.find('dd a').attributes('href')).toBe('/stats/u-1')
    expect(values.slice(2)).toEqual(['12,345', '77', 'Never', '4 players', 'Standard and Naval War', '100 × 80', 'Lunar', 'Public'])
    await wrapper.find('button').trigger('click')
    expect(wrapper.emitted('create')).toHaveLength(1)
  })
})

describe('MapLibraryView', () => {
  it('drops the answer of a superseded request', async () => {
    const slow = deferred<unknown>()
    const answers = [slow.promise, Promise.resolve({ maps: [record('Official One', { official: true })], total: 1 })]
    fake.rpc.set('map.library', () => answers.shift()!)
    const wrapper = mountPart(MapLibraryView)
    await flushPromises()
    await wrapper.findAll('.desk-seg button')[1]!.trigger('click')
    await flushPromises()
    slow.resolve({ maps: [record('Stale')], total: 1 })
    await flushPromises()
    expect(fake.rpcCalls.map(([, payload]) => payload.scope)).toEqual(['', 'official'])
    expect(wrapper.findAll('.library-card strong').map((n) => n.text())).toEqual(['Official One'])
  })

  it('"Load more" while a search waits continues the list on screen; the search then replaces it', async () => {
    vi.useFakeTimers()
    const named = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => record(`${prefix}${i}`))
    fake.rpc.set('map.library', async (payload) =>
      payload.search === 'duel' ? { maps: named('Duel', 2), total: 2 } : { maps: named(`All${String(payload.offset)}-`, 24), total: 30 })
    const wrapper = mountPart(MapLibraryView)
    await flushPromises()
    await wrapper.find('input[type=search]').setValue('duel')
    await vi.advanceTimersByTimeAsync(100)
    await wrapper.find('.library-more').trigger('click')
    await flushPromises()
    expect(fake.rpcCalls[1]![1]).toMatchObject({ search: '', offset: 24 })
    expect(wrapper.findAll('.library-card')).toHaveLength(48)
    await vi.advanceTimersByTimeAsync(200)
    expect(fake.rpcCalls.map(([, payload]) => [payload.search, payload.offset])).toEqual([['', 0], ['', 24], ['duel', 0]])
    expect(wrapper.findAll('.library-card strong').map((n) => n.text())).toEqual(['Duel0', 'Duel1'])
    vi.useRealTimers()
  })

  it('shows the loading text, not the error, while a retry runs', async () => {
    const retry = deferred<unknown>()
    const answers = [Promise.reject(new Response('', { status: 503 })), retry.promise]
    fake.rpc.set('map.library', () => answers.shift()!)
    const wrapper = mountPart(MapLibraryView)
    await flushPromises()
    expect(wrapper.find('.library-list').text()).toContain('The maps could not be loaded')
    await wrapper.find('.library-list .empty-state button').trigger('click')
    await flushPromises()
    expect(wrapper.find('.library-list').text()).not.toContain('The maps could not be loaded')
    expect(wrapper.find('.library-list').text()).toContain('Loading')
    retry.resolve({ maps: [record('Back')], total: 1 })
    await flushPromises()
    expect(wrapper.findAll('.library-card strong').map((n) => n.text())).toEqual(['Back'])
  })

  it('loads more, and after an upload shows the own newest maps with the new one selected', async () => {
    const page = (names: string[], total: number) => ({ maps: names.map((n) => record(n)), total })
    const answers = [page(['A', 'B'], 3), page(['C'], 3), page(['New', 'A'], 2)]
    fake.rpc.set('map.library', async () => answers.shift())
    const uploaded = record('New')
    fake.upload = async () => uploaded
    const wrapper = mountPart(MapLibraryView)
    await flushPromises()
    expect(wrapper.text()).toContain('3 maps')
    await wrapper.find('.library-more').trigger('click')
    await flushPromises()
    expect(fake.rpcCalls[1]![1]).toMatchObject({ offset: 2, limit: 24 })
    expect(wrapper.findAll('.library-card strong').map((n) => n.text())).toEqual(['A', 'B', 'C'])
    expect(wrapper.find('.library-more').exists()).toBe(false)

    const input = wrapper.find('input[type=file]')
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'new.map')], configurable: true })
    await input.trigger('change')
    await flushPromises()
    expect(fake.rpcCalls).toHaveLength(3)
    expect(fake.rpcCalls[2]![1]).toEqual({ scope: 'mine', search: '', mode: '', sort: 'newest', offset: 0, limit: 24 })
    expect(toastTexts()).toContainEqual(['success', '“\u2068New\u2069” uploaded'])
    expect(wrapper.find('.library-card.on strong').text()).toBe('New')
    expect(wrapper.text()).toContain('Only you see an upload')
  })
})
