// The clock of a text that counts seconds (a search, a game): it ticks once a second only while
// such a text is shown and the page is visible, so that an idle or hidden window wakes for
// nothing. It reads the time again as soon as it starts, so a text shown anew is never stale.
import { ref, watch, type Ref } from 'vue'
import { useDocumentVisibility, useIntervalFn } from '@vueuse/core'

export function useSecondsClock(shown: () => boolean): Ref<Date> {
  const now = ref(new Date())
  const visibility = useDocumentVisibility()
  const { pause, resume } = useIntervalFn(() => (now.value = new Date()), 1000, { immediate: false })
  watch(
    [shown, visibility],
    ([isShown, state]) => {
      if (isShown && state !== 'hidden') {
        now.value = new Date()
        resume()
      } else {
        pause()
      }
    },
    { immediate: true },
  )
  return now
}
