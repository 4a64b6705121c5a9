// The `matchmaking` store: its public members, until the matchmaker arrives. Searching is not
// offered yet and fails as the service does without ranked play.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import type { MatchmakerMatched } from '@heroiclabs/nakama-js'
import { codeError } from '../../net/errors'

export const useMatchmakingStore = defineStore('matchmaking', () => {
  const ticket = ref('')
  const queue = ref('1v1')
  const since = ref(0)
  const matched = shallowRef<MatchmakerMatched | null>(null)

  async function search(chosen: string, _rating: number): Promise<void> {
    queue.value = chosen
    throw codeError('queue_unavailable')
  }

  async function cancel(): Promise<void> {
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
