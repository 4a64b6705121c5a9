import { afterEach, describe, expect, it, vi } from 'vitest'
import { readyWithin, showBootFailure } from '../../app/bootFailure'

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('a page that cannot start', () => {
  it.each([
    ['a chunk that does not load', new TypeError('Failed to fetch dynamically imported module'), 'errors.network_error'],
    ['a router that never becomes ready', new Error('request_timeout'), 'errors.request_timeout'],
    ['anything else', 'broken', 'errors.request_failed'],
  ])('shows the text of %s and a button that reloads', async (_name, error, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const app = document.createElement('div')
    app.innerHTML = '<div class="boot" role="status"></div>'
    document.body.append(app)
    const reload = vi.fn()
    await showBootFailure(app, error, (key) => key, reload)
    expect(app.querySelector('[role=status]')).toBeNull()
    expect(app.querySelector('[role=alert] p')!.textContent).toBe(text)
    const button = app.querySelector('button')!
    expect([button.textContent, document.activeElement]).toEqual(['game.reload', button])
    button.click()
    expect(reload).toHaveBeenCalledOnce()
  })

  it('gives up waiting for the router after the limit, and passes a readiness on', async () => {
    vi.useFakeTimers()
    const never = readyWithin(new Promise(() => undefined), 60000)
    const caught = never.catch((e: Error) => e.message)
    await vi.advanceTimersByTimeAsync(60000)
    expect(await caught).toBe('request_timeout')
    await expect(readyWithin(Promise.resolve('ready'), 60000)).resolves.toBe('ready')
  })
})
