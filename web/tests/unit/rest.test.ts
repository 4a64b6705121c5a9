import { afterEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { downloadWithProgress, fetchJson, nodeUrl } from '../../net/rest'
import { serverBaseUrl } from '../../net/endpoint'
import { useRun } from '../../net/run'
import { useToastStore } from '../../shared/toastStore'
import { i18n } from '../../shared/locales'

/** A fetch that never answers until its signal aborts. */
function hangingFetch() {
  const calls: string[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn((input: RequestInfo | URL, init: RequestInit = {}) => {
      calls.push(String(input))
      return new Promise<Response>((_resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
      })
    }),
  )
  return calls
}

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('node addresses', () => {
  const base = 'http://10.0.0.5:7350'
  it.each([
    ['/qelm/maps/x.map?t=1', 'http://10.0.0.5:7350/qelm/maps/x.map?t=1'],
    ['@other.host/x', 'http://10.0.0.5:7350/@other.host/x'],
    ['relative/path', 'http://10.0.0.5:7350/relative/path'],
  ])('%s stays on the node', (path, expected) => {
    expect(nodeUrl(path, base).href).toBe(expected)
  })

  it.each(['//other.host/x', 'https://other.host/x', 'http://10.0.0.5:7351/x', '\\\\other.host/x', 'javascript:alert(1)'])(
    '%s is refused',
    (path) => {
      expect(() => nodeUrl(path, base)).toThrow('invalid_request')
    },
  )
})

describe('requests to the node', () => {
  it('fetchJson sends JSON to the current node and throws a non-2xx answer as the response', async () => {
    const seen: { url: string; init: RequestInit }[] = []
    vi.stubGlobal('fetch', vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      seen.push({ url: String(input), init })
      return new Response('{"message":"invalid_token"}', { status: 400 })
    }))
    const failure = await fetchJson('/qelm/auth/reset_confirm', { method: 'POST', body: '{}', headers: { 'X-Other': '1' } }).catch((e: unknown) => e)
    expect(failure).toBeInstanceOf(Response)
    expect(seen[0]!.url).toBe(`${serverBaseUrl}/qelm/auth/reset_confirm`)
    expect(seen[0]!.init.headers).toEqual({ 'Content-Type': 'application/json' })
  })

  it('fetchJson gives up after its time limit with request_timeout', async () => {
    vi.useFakeTimers()
    hangingFetch()
    const answer = fetchJson('/qelm/config').catch((e: unknown) => e)
    await vi.advanceTimersByTimeAsync(10000)
    expect(((await answer) as Error).message).toBe('request_timeout')
  })

  it('downloadWithProgress reports the bytes so far and joins the pieces in order', async () => {
    const pieces = [new Uint8Array([1, 2, 3]), new Uint8Array([4]), new Uint8Array([5, 6])]
    vi.stubGlobal('fetch', vi.fn(async () => new Response(new ReadableStream({
      start(controller) {
        for (const piece of pieces) controller.enqueue(piece)
        controller.close()
      },
    }))))
    const progress: number[] = []
    const bytes = await downloadWithProgress('/qelm/maps/a', (n) => progress.push(n))
    expect([...bytes]).toEqual([1, 2, 3, 4, 5, 6])
    expect(progress).toEqual([3, 4, 6])
  })

  it('downloadWithProgress stops a stream that runs past its size and cancels it', async () => {
    let cancelled = false
    let sent = 0
    vi.stubGlobal('fetch', vi.fn(async () => new Response(new ReadableStream({
      pull(controller) {
        sent++
        controller.enqueue(new Uint8Array(4))
      },
      cancel() {
        cancelled = true
      },
    }))))
    const progress: number[] = []
    const failure = await downloadWithProgress('/qelm/maps/a', (n) => progress.push(n), undefined, 10).catch((e: unknown) => e)
    expect((failure as Error).message).toBe('request_failed')
    expect(progress).toEqual([4, 8])
    expect(cancelled).toBe(true)
    expect(sent).toBeLessThan(6)
  })

  it('downloadWithProgress gives up on a download that stops sending', async () => {
    vi.useFakeTimers()
    vi.stubGlobal('fetch', vi.fn(async (_input: RequestInfo | URL, init: RequestInit = {}) => new Response(new ReadableStream({
      start(controller) {
        controller.enqueue(new Uint8Array([1]))
        init.signal?.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')))
      },
    }))))
    const answer = downloadWithProgress('/qelm/maps/a', () => undefined, 5000).catch((e: unknown) => e)
    await vi.advanceTimersByTimeAsync(5000)
    expect(((await answer) as Error).message).toBe('request_timeout')
  })

  it('downloadWithProgress throws a non-2xx answer as the response', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('gone', { status: 410 })))
    const failure = await downloadWithProgress('/qelm/maps/a', () => undefined).catch((e: unknown) => e)
    expect((failure as Response).status).toBe(410)
  })
})

describe('useRun', () => {
  it('runs one action per key, shows failures as toasts and keeps quiet codes quiet', async () => {
    setActivePinia(createPinia())
    i18n.global.locale.value = 'en'
    const toast = useToastStore()
    const { pending, run } = useRun(['not_ready'])
    let finish!: () => void
    const action = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)))
    const first = run('join', action)
    expect(pending.get('join')).toBe(true)
    expect(await run('join', action)).toBe(false)
    expect(action).toHaveBeenCalledTimes(1)
    finish()
    expect(await first).toBe(true)
    expect(pending.has('join')).toBe(false)

    expect(await run('join', () => Promise.reject(new Error('room_full')))).toBe(false)
    expect(await run('other', () => Promise.reject(new Error('not_ready')))).toBe(false)
    expect(await run('net', () => Promise.reject(new TypeError('Failed to fetch')))).toBe(false)
    expect(toast.toasts.map((t) => [t.text, t.kind])).toEqual([
      ['The room is full', 'error'],
      ['Network error', 'error'],
    ])
  })
})
