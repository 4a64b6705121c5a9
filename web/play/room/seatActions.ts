// The host's actions on another member, each after a confirmation: remove and make host.
import { t } from '../../shared/locales'
import { useConfirmStore } from '../../shared/confirmStore'
import { useRoomRun } from './roomRun'
import { useRoomStore } from './roomStore'
import { isolate } from '../../shared/isolate'

export function useSeatActions() {
  const room = useRoomStore()
  const confirm = useConfirmStore()
  const { run } = useRoomRun()

  async function kick(userId: string, name: string): Promise<void> {
    const yes = await confirm.ask({ title: t('room.kickTitle', { name: isolate(name) }), body: t('room.kickBody'), action: t('room.kick'), danger: true })
    if (yes) await run(`member:${userId}`, () => room.kick(userId))
  }

  async function transfer(userId: string, name: string): Promise<void> {
    const yes = await confirm.ask({ title: t('room.transferTitle', { name: isolate(name) }), body: t('room.transferBody'), action: t('room.transfer') })
    if (yes) await run(`member:${userId}`, () => room.transferHost(userId))
  }

  return { kick, transfer }
}
