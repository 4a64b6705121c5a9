// Texts that wait, per user, to be matched once: a message counted one way that may still arrive
// another way (a notice and a listed message of the same text are the same message).
/** Per user, texts waiting to be matched once, at most `limit` of them (the newest). */
export function textQueues(limit: number) {
  const queues = new Map<string, string[]>()
  return {
    add(userId: string, text: string): void {
      const queue = queues.get(userId) ?? []
      queue.push(text)
      if (queue.length > limit) queue.shift()
      queues.set(userId, queue)
    },
    /** True when the text was waiting; it is matched and waits no more. */
    take(userId: string, text: string): boolean {
      const queue = queues.get(userId)
      const at = queue?.indexOf(text) ?? -1
      if (at < 0) return false
      queue!.splice(at, 1)
      return true
    },
    set(userId: string, texts: string[]): void {
      queues.set(userId, texts)
    },
    delete(userId: string): void {
      queues.delete(userId)
    },
    clear(): void {
      queues.clear()
    },
  }
}
