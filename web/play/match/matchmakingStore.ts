// The `matchmaking` store: the matchmaker ticket while searching and the queue of the last search.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import type { MatchmakerMatched } from '@heroiclabs/nakama-js'

export const useMatchmakingStore = defineStore('matchmaking', () => {
  const ticket = ref('')
  const queue = ref('1v1')
  const since = ref(0)
  const matched = shallowRef<MatchmakerMatched | null>(null)

  async function search(nextQueue: string, _rating: number): Promise<void> {
    queue.value = nextQueue
  }

  function cancel(): void {
    ticket.value = ''
    matched.value = null
  }

  async function accept(): Promise<void> {
    matched.value = null
  }

  function decline(): void {
    matched.value = null
  }

  return { ticket, queue, since, matched, search, cancel, accept, decline }
})
