// The `matchmaking` store: the ticket of a running search and its cancellation.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export const useMatchmakingStore = defineStore('matchmaking', () => {
  const ticket = ref('')

  /** Stops searching; the local state is idle in any case. */
  async function cancel(): Promise<void> {
    ticket.value = ''
  }

  return { ticket, cancel }
})
