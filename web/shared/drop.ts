import { onMounted, onBeforeUnmount, ref, type Ref } from 'vue'
import { listenEvent, type Unlisten } from './bridge'

// The shell's file drag events. Drag-leave carries no payload.
export const dragEnterEvent = 'shell://drag-enter'
export const dragLeaveEvent = 'shell://drag-leave'
export const dragDropEvent = 'shell://drag-drop'

export interface DropPayload {
  paths: string[]
  position: { x: number; y: number }
}

/**
 * For the lifetime of the calling component: `over` is true from drag-enter until
 * drag-leave or drop, and a drop hands the dropped paths to onPaths. Subscriptions that
 * arrive after the component is gone are released at once.
 */
export function useDrop(onPaths: (paths: string[]) => void): { over: Ref<boolean> } {
  const over = ref(false)
  let unlisteners: Unlisten[] = []
  let gone = false

  onMounted(() => {
    const pending = [
      listenEvent(dragEnterEvent, () => {
        over.value = true
      }),
      listenEvent(dragLeaveEvent, () => {
        over.value = false
      }),
      listenEvent<DropPayload | null>(dragDropEvent, (payload) => {
        over.value = false
        onPaths(Array.isArray(payload?.paths) ? payload.paths : [])
      }),
    ]
    for (const subscription of pending) {
      subscription.then(
        (unlisten) => {
          if (gone) unlisten()
          else unlisteners.push(unlisten)
        },
        () => undefined,
      )
    }
  })

  onBeforeUnmount(() => {
    gone = true
    for (const unlisten of unlisteners) unlisten()
    unlisteners = []
  })

  return { over }
}
