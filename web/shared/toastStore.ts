import { defineStore } from 'pinia'
import { ref } from 'vue'

export type ToastKind = 'info' | 'success' | 'error'

export interface Toast {
  id: number
  text: string
  kind: ToastKind
}

/** Short messages at the corner of the page; a text shown again replaces the older toast. */
export const useToastStore = defineStore('toast', () => {
  const toasts = ref<Toast[]>([])
  let nextId = 1

  function dismiss(id: number): void {
    toasts.value = toasts.value.filter((toast) => toast.id !== id)
  }

  function show(text: string, kind: ToastKind = 'info', duration?: number): number {
    toasts.value = toasts.value.filter((toast) => toast.text !== text)
    const id = nextId++
    toasts.value.push({ id, text, kind })
    setTimeout(() => dismiss(id), duration ?? (kind === 'error' ? 7000 : 4000))
    return id
  }

  return { toasts, show, dismiss }
})
