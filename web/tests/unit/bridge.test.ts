import type { CommandName } from '../../shared/commands'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { invokeCommand, isDesktop, listenEvent, toBytes, type BridgeEvent, type NativeBridge } from '../../shared/bridge'
import { useDrop } from '../../shared/drop'

type Handler = (e: BridgeEvent) => void

function fakeBridge(options: { delayListen?: Promise<void> } = {}) {
  const invoked: [string, unknown][] = []
  const handlers = new Map<string, Handler>()
  const released: string[] = []
  const bridge: NativeBridge = {
    invoke: async (command, args) => {
      invoked.push([command, args])
      if (command === 'qelm_fail') throw 'no executable configured'
      return command === 'qelm_status' ? { executable: true } : null
    },
    listen: async (event, handler) => {
      await options.delayListen
      handlers.set(event, handler)
      return () => {
        released.push(event)
        handlers.delete(event)
      }
    },
  }
  window.__QELM__ = bridge
  const emit = (event: string, payload: unknown) => handlers.get(event)?.({ event, payload })
  return { invoked, handlers, released, emit }
}

afterEach(() => {
  delete window.__QELM__
})

describe('bridge functions', () => {
  it('tell the desktop window by the injected object', () => {
    expect(isDesktop()).toBe(false)
    fakeBridge()
    expect(isDesktop()).toBe(true)
  })

  it('invoke by name, pass typed bytes straight through and the error text as the rejection', async () => {
    const { invoked } = fakeBridge()
    await expect(invokeCommand('qelm_status')).resolves.toEqual({ executable: true })
    await invokeCommand('qelm_install_map', { sha256: 'ab', bytes: new Uint8Array([1, 2, 255]) })
    expect(invoked).toEqual([
      ['qelm_status', undefined],
      ['qelm_install_map', { sha256: 'ab', bytes: new Uint8Array([1, 2, 255]) }],
    ])
    await expect(invokeCommand('qelm_fail' as CommandName)).rejects.toBe('no executable configured')
  })

  it('the command map types names, arguments and results', () => {
    // Checked by the type check only: never called.
    const typed = async () => {
      // @ts-expect-error: no such command
      await invokeCommand('qelm_statu')
      // @ts-expect-error: a key of the wrong type
      await invokeCommand('qelm_engine_log', { lines: '5' })
      const bytes: Uint8Array | null = await invokeCommand('qelm_read_map', { sha256: '' })
      // @ts-expect-error: the answer is a boolean
      const wrong: string = await invokeCommand('qelm_has_map', { sha256: '' })
      return [bytes, wrong]
    }
    expect(typeof typed).toBe('function')
  })

  it('hand the payload alone to listeners', async () => {
    const { emit } = fakeBridge()
    const seen: unknown[] = []
    const unlisten = await listenEvent('qelm://exit', (payload) => seen.push(payload))
    emit('qelm://exit', 10)
    unlisten()
    emit('qelm://exit', 11)
    expect(seen).toEqual([10])
  })

  it('toBytes keeps a byte array and copies a number array', () => {
    const bytes = new Uint8Array([7])
    expect(toBytes(bytes)).toBe(bytes)
    const copied = toBytes([0, 128, 255])
    expect(copied).toBeInstanceOf(Uint8Array)
    expect(Array.from(copied)).toEqual([0, 128, 255])
  })
})

describe('useDrop', () => {
  function host(onPaths: (paths: string[]) => void) {
    let over: { value: boolean } | undefined
    const wrapper = mount(
      defineComponent(() => {
        over = useDrop(onPaths).over
        return () => h('div')
      }),
    )
    return { wrapper, over: () => over!.value }
  }

  it('is over from drag-enter until drop, and hands the dropped paths on', async () => {
    const { emit } = fakeBridge()
    const dropped: string[][] = []
    const { wrapper, over } = host((paths) => dropped.push(paths))
    await new Promise((resolve) => setTimeout(resolve, 0))
    emit('shell://drag-enter', { paths: ['/a.map'], position: { x: 1, y: 2 } })
    expect(over()).toBe(true)
    emit('shell://drag-leave', null)
    expect(over()).toBe(false)
    emit('shell://drag-enter', { paths: ['/a.map'], position: { x: 1, y: 2 } })
    emit('shell://drag-drop', { paths: ['/a.map', '/b.map'], position: { x: 3, y: 4 } })
    expect(over()).toBe(false)
    expect(dropped).toEqual([['/a.map', '/b.map']])
    wrapper.unmount()
  })

  it('releases its subscriptions on unmount, and late ones as soon as they arrive', async () => {
    const early = fakeBridge()
    const first = host(() => undefined)
    await new Promise((resolve) => setTimeout(resolve, 0))
    first.wrapper.unmount()
    expect(early.released.sort()).toEqual(['shell://drag-drop', 'shell://drag-enter', 'shell://drag-leave'])

    let arrive!: () => void
    const late = fakeBridge({ delayListen: new Promise<void>((resolve) => (arrive = resolve)) })
    const second = host(() => undefined)
    second.wrapper.unmount()
    expect(late.released).toEqual([])
    arrive()
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(late.released.sort()).toEqual(['shell://drag-drop', 'shell://drag-enter', 'shell://drag-leave'])
    expect(late.handlers.size).toBe(0)
  })
})
