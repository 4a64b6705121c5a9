// The friends invited in the last moments: their invite buttons rest until the mark runs out.
import { onScopeDispose, reactive } from 'vue'

/** How long an invited friend's invite button rests, in milliseconds. */
export const inviteMarkDelay = 15000

export function useInviteMarks(delay = inviteMarkDelay) {
  const marked = reactive(new Set<string>())
  const timers = new Map<string, ReturnType<typeof setTimeout>>()

  function mark(userId: string): void {
    clearTimeout(timers.get(userId))
    marked.add(userId)
    timers.set(
      userId,
      setTimeout(() => {
        timers.delete(userId)
        marked.delete(userId)
      }, delay),
    )
  }

  onScopeDispose(() => {
    for (const timer of timers.values()) clearTimeout(timer)
    timers.clear()
  })

  return { marked, mark }
}
