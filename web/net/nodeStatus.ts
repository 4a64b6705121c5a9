// The current node's label and ping for the desktop status bar: pinged when the node changes
// and every 30 seconds, and published through the frame's feature values.
import { watch } from 'vue'
import { useIntervalFn } from '@vueuse/core'
import { currentLocale, i18n } from '../locales'
import { features } from '../shell/features'
import { nodeLabel, pingNode } from './nodes'
import type { useSessionStore } from './session'

export const nodePingIntervalMs = 30000

export function useNodeStatus(session: ReturnType<typeof useSessionStore>): void {
  const current = () => session.nodes.find((entry) => entry.name === session.node)

  async function ping(): Promise<void> {
    const node = current()
    if (!node) {
      features.nodePing = Number.POSITIVE_INFINITY
      return
    }
    const time = await pingNode(node.url)
    if (current() === node) features.nodePing = time
  }

  watch(
    [() => session.node, () => session.nodes, () => i18n.global.locale.value],
    () => {
      features.nodeLabel = session.node ? nodeLabel(current(), session.node, currentLocale()) : ''
    },
    { immediate: true },
  )
  watch(() => session.node, () => void ping(), { immediate: true })
  useIntervalFn(() => void ping(), nodePingIntervalMs)
}
