import { afterEach, describe, expect, it, vi } from 'vitest'
import { copyText } from '../../shared/clipboard'

// A clipboard item as the webview has it: the types with their (possibly pending) data.
class FakeClipboardItem {
  constructor(readonly items: Record<string, Promise<Blob>>) {}
}

afterEach(() => vi.unstubAllGlobals())

describe('copyText', () => {
  it('starts the write before the text is ready, so that it stays within the click', async () => {
    let finish!: (text: string) => void
    const text = new Promise<string>((resolve) => (finish = resolve))
    const write = vi.fn(async (items: FakeClipboardItem[]) => {
      const blob = await items[0]!.items['text/plain']!
      written.push(await blob.text())
    })
    const written: string[] = []
    vi.stubGlobal('ClipboardItem', FakeClipboardItem)
    vi.stubGlobal('navigator', { clipboard: { write, writeText: vi.fn() } })
    const copied = copyText(text)
    expect(write).toHaveBeenCalledTimes(1)
    finish('QELM80Z launcher\nlog')
    await copied
    expect(written).toEqual(['QELM80Z launcher\nlog'])
  })

  it.each([
    ['a refused write', { write: async () => Promise.reject(new DOMException('denied', 'NotAllowedError')) }],
    ['no clipboard', undefined],
  ])('rejects on %s', async (_case, clipboard) => {
    vi.stubGlobal('ClipboardItem', FakeClipboardItem)
    vi.stubGlobal('navigator', { clipboard })
    await expect(copyText(Promise.resolve('text'))).rejects.toBeTruthy()
  })

  it('writes the finished text where clipboard items are missing', async () => {
    const writeText = vi.fn(async () => undefined)
    vi.stubGlobal('ClipboardItem', undefined)
    vi.stubGlobal('navigator', { clipboard: { writeText } })
    await copyText(Promise.resolve('text'))
    expect(writeText).toHaveBeenCalledWith('text')
  })
})
