// The question asked before blocking a player.
import { t } from '../../shared/locales'
import { useConfirmStore } from '../../shared/confirmStore'
import { isolate } from '../../shared/isolate'

export function confirmBlock(name: string): Promise<boolean> {
  return useConfirmStore().ask({
    title: t('friends.blockTitle', { name: isolate(name) }),
    body: t('friends.blockBody'),
    action: t('friends.block'),
    danger: true,
  })
}
