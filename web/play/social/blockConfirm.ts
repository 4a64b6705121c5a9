// The question asked before blocking a player.
import { t } from '../../locales'
import { useConfirmStore } from '../../shell/confirmStore'

export function confirmBlock(name: string): Promise<boolean> {
  return useConfirmStore().ask({
    title: t('friends.blockTitle', { name }),
    body: t('friends.blockBody'),
    action: t('friends.block'),
    danger: true,
  })
}
