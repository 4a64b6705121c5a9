// The `lastGame` store (stand-in until the last-game panel arrives).
import { defineStore } from 'pinia'
import { ref } from 'vue'

export const useLastGameStore = defineStore('lastGame', () => {
  const id = ref('')
  function started(gameId: string): void {
    id.value = gameId
  }
  return { id, started }
})
