import { defineStore } from 'pinia'
import { shallowRef } from 'vue'

export interface ConfirmRequest {
  title: string
  body?: string
  action: string
  danger?: boolean
}

export interface PendingConfirm extends ConfirmRequest {
  answer: (yes: boolean) => void
}

/** One open question at a time; a new question answers the open one with false. */
export const useConfirmStore = defineStore('confirm', () => {
  const pending = shallowRef<PendingConfirm | null>(null)

  function ask(request: ConfirmRequest): Promise<boolean> {
    pending.value?.answer(false)
    return new Promise<boolean>((resolve) => {
      const entry: PendingConfirm = {
        ...request,
        answer: (yes) => {
          if (pending.value === entry) pending.value = null
          resolve(yes)
        },
      }
      pending.value = entry
    })
  }

  return { pending, ask }
})
