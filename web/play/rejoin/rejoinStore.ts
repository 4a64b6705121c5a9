// The `rejoin` store: its public members, until rejoining arrives. Without it no game is ever
// offered, so a new game may always begin.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'

export const useRejoinStore = defineStore('rejoin', () => {
  const active = shallowRef<Record<string, unknown> | null>(null)
  const prompting = ref(false)
  const busy = ref(false)
  const error = ref('')

  async function check(): Promise<void> {}
  async function back(): Promise<void> {}
  async function giveUp(_ask = true): Promise<boolean> {
    return true
  }
  async function clearForNewGame(): Promise<boolean> {
    return true
  }

  return { active, prompting, busy, error, check, back, giveUp, clearForNewGame }
})
