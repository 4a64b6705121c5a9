// The windows of one user coordinate over the broadcast channel `qelm.tabs`: a window about to
// connect asks whether another holds the connection, and a window that has connected tells the
// others to let go. Without BroadcastChannel every question is answered no at once.

export interface TabMessage {
  kind: 'hello' | 'held' | 'take'
  tab: string
  user: string
  /** With "take": when the sender's socket connected (ms since the epoch). */
  at?: number
}

export const tabsChannelName = 'qelm.tabs'
export const askTimeoutMs = 150

export interface TabsChannel {
  post(message: TabMessage): void
  /** Whether another window of `user` holds a connection (a "held" reply within 150 ms). */
  ask(tab: string, user: string): Promise<boolean>
  /** Completes a pending ask; called by the message handler on "held". */
  held(): void
  close(): void
}

export function isTabMessage(value: unknown): value is TabMessage {
  if (typeof value !== 'object' || value === null) return false
  const m = value as Partial<TabMessage>
  return (m.kind === 'hello' || m.kind === 'held' || m.kind === 'take') && typeof m.tab === 'string' && typeof m.user === 'string'
}

export function openTabsChannel(onMessage: (message: TabMessage) => void): TabsChannel {
  let channel: BroadcastChannel | null = null
  try {
    channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(tabsChannelName) : null
  } catch {
    channel = null
  }
  if (channel) {
    channel.onmessage = (event: MessageEvent) => {
      if (isTabMessage(event.data)) onMessage(event.data)
    }
  }
  const waiting = new Set<(yes: boolean) => void>()

  return {
    post(message) {
      try {
        channel?.postMessage(message)
      } catch {
        // a closed channel: nobody to tell
      }
    },
    ask(tab, user) {
      if (!channel) return Promise.resolve(false)
      return new Promise<boolean>((resolve) => {
        const settle = (yes: boolean): void => {
          if (!waiting.delete(settle)) return
          clearTimeout(timer)
          resolve(yes)
        }
        const timer = setTimeout(() => settle(false), askTimeoutMs)
        waiting.add(settle)
        this.post({ kind: 'hello', tab, user })
      })
    },
    held() {
      for (const settle of [...waiting]) settle(true)
    },
    close() {
      for (const settle of [...waiting]) settle(false)
      channel?.close()
      channel = null
    },
  }
}
