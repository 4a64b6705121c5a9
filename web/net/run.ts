// `useRun`: one action per key at a time, with failures shown as error toasts.
import { reactive } from 'vue'
import { t } from '../shared/locales'
import { codeOf, type ErrorCode } from './errors'
import { useToastStore } from '../shared/toastStore'

export function useRun(quiet: ErrorCode[] = []) {
  const pending = reactive(new Map<string, true>())
  const toast = useToastStore()

  /** Runs the action unless the key is still running; true when it succeeded. */
  async function run(key: string, action: () => Promise<unknown>): Promise<boolean> {
    if (pending.has(key)) return false
    pending.set(key, true)
    try {
      await action()
      return true
    } catch (error) {
      const code = await codeOf(error)
      if (!quiet.includes(code)) toast.show(t(`errors.${code}`), 'error')
      return false
    } finally {
      pending.delete(key)
    }
  }

  return { pending, run }
}
