// The current node for the desktop status bar: its label, and the ping that the status bar asks
// for (on mount, on a node change and every 30 s), published through the frame's feature values.
import { watch } from 'vue'
import { currentLocale, i18n } from '../shared/locales'
import { features } from '../shared/features'
import { nodeLabel, pingNode } from './nodes'
import type { useSessionStore } from './sessionStore'

export function useNodeStatus(session: ReturnType<typeof useSessionStore>): void {
  const current = () => session.nodes.find((entry) => entry.name === session.node)

  features.pingNode = () => {
    const node = current()
    if (!node) {
      features.nodePing = Number.POSITIVE_INFINITY
      return
    }
    void pingNode(node.url).then((time) => {
      if (current() === node) features.nodePing = time
    })
  }

  watch(
    [() => session.node, () => session.nodes, () => i18n.global.locale.value],
    ([name], [previous]) => {
      if (name !== previous) features.nodePing = Number.POSITIVE_INFINITY
      features.nodeLabel = name ? nodeLabel(current(), name, currentLocale()) : ''
    },
    { immediate: true },
  )
}
