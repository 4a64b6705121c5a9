import { defineStore } from 'pinia'
import { ref } from 'vue'

/** Which player's card is open: `userId` empty means none. */
export const usePlayerCardStore = defineStore('playerCard', () => {
  const userId = ref('')
  const name = ref('')

  function open(id: string, knownName = ''): void {
    name.value = knownName
    userId.value = id
  }

  function close(): void {
    userId.value = ''
  }

  return { userId, name, open, close }
})
