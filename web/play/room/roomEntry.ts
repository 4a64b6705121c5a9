// Entering the room of the route: join it unless it is the joined room, with the route's
// password, or none after a reload into it; a refused password opens the prompt.
import { reactive, watch } from 'vue'
import { useRoute, useRouter } from 'vue-router'
import { t } from '../../shared/locales'
import { useGameStore } from '../../game/gameStore'
import { codeOf } from '../../net/errors'
import { useToastStore } from '../../shared/toastStore'
import { useRoomStore } from './roomStore'

export function useRoomEntry(id: () => string) {
  const room = useRoomStore()
  const game = useGameStore()
  const route = useRoute()
  const router = useRouter()
  const toast = useToastStore()
  const prompt = reactive({ open: false, password: '', busy: false })

  async function enter(roomId: string, password: string, typed: boolean): Promise<void> {
    try {
      await room.join(roomId, password)
    } catch (error) {
      const code = await codeOf(error)
      if (roomId !== id()) return
      if (code === 'room_password') {
        if (typed) toast.show(t('errors.room_password'), 'error')
        Object.assign(prompt, { open: true, password: '' })
        return
      }
      toast.show(t(`errors.${code}`), 'error')
      await router.replace({ name: 'lobby' })
      return
    }
    prompt.open = false
    if (route.query.password !== undefined) await router.replace({ name: 'room', params: { id: roomId } })
  }

  async function open(roomId: string): Promise<void> {
    await game.init().catch(() => undefined)
    await game.identify().catch(() => undefined)
    if (room.roomId === roomId || roomId !== id()) return
    const reload = room.remembered()?.id === roomId
    const query = route.query.password
    await enter(roomId, reload ? '' : typeof query === 'string' ? query : '', false)
  }

  async function submitPassword(): Promise<void> {
    if (prompt.busy || prompt.password === '') return
    prompt.busy = true
    try {
      await enter(id(), prompt.password, true)
    } finally {
      prompt.busy = false
    }
  }

  async function cancelPrompt(): Promise<void> {
    prompt.open = false
    await router.replace({ name: 'lobby' })
  }

  watch(id, (roomId) => void open(roomId), { immediate: true })

  return { prompt, submitPassword, cancelPrompt }
}
