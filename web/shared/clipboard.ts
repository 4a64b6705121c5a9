// Copying a text that is still being put together (the diagnostics read the engine log over the
// native bridge first). The webview lets a page write the clipboard only within the user's click,
// and an answer of the native bridge arrives outside it: a write started after awaiting it is
// refused. So the write starts at once, inside the click, with the text as a promise that the
// clipboard item waits for.

/**
 * Writes `text` to the desktop clipboard; call it from the click's handler before any await.
 * Rejects when the clipboard refuses the write or the text cannot be made.
 */
export function copyText(text: Promise<string>): Promise<void> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard
  if (!clipboard) return Promise.reject(new Error('no clipboard'))
  if (typeof ClipboardItem === 'function' && typeof clipboard.write === 'function') {
    const blob = text.then((value) => new Blob([value], { type: 'text/plain' }))
    return clipboard.write([new ClipboardItem({ 'text/plain': blob })])
  }
  return text.then((value) => clipboard.writeText(value))
}
