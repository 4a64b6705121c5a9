import { ref } from 'vue'
import { codeOf, type ErrorCode } from '../net/errors'

/**
 * A form's request to the service: `busy` while it runs, and the error code it failed with
 * in `error` (left as it was when the request succeeds).
 */
export function useRequest() {
  const busy = ref(false)
  const error = ref<ErrorCode>('')

  async function run(request: () => Promise<void>): Promise<void> {
    busy.value = true
    try {
      await request()
    } catch (failure) {
      error.value = await codeOf(failure)
    } finally {
      busy.value = false
    }
  }

  return { busy, error, run }
}
