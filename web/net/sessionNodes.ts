// The node members of the `session` store: the start choice, the node and relay lists, relay
// latency, moving to another node and asking the user first.
import { ref, shallowRef } from 'vue'
import type { Socket } from '@heroiclabs/nakama-js'
import { serverBaseUrl, useServerNode } from './endpoint'
import { codeError } from './errors'
import {
  chooseStartNode,
  failoverTarget as chooseFailover,
  fetchNodeInfo,
  loadNodeList,
  measureRelays,
  nearestRegionNode,
  pickFastestNode,
  type NodeEntry,
  type RelayEntry,
} from './nodes'
import type { ServerConfig } from './serverConfig'
import { readText, storageKeys, writeText } from './webStorage'

export interface SwitchAsk {
  node: string
  answer: (yes: boolean) => void
}

/** A relay measurement is reused for five minutes. */
export const relayMeasurementMs = 300000

export interface NodeHost {
  loadConfig: () => Promise<ServerConfig | null>
  connect: () => Promise<void>
  socket: () => Socket | null
  /** Cancels a pending reconnect and closes the sockets without callbacks; attempts from 0. */
  dropSockets: () => void
}

export function useNodeMembers(host: NodeHost) {
  const node = ref('')
  const nodes = ref<NodeEntry[]>([])
  const relays = ref<RelayEntry[]>([])
  const switchAsk = shallowRef<SwitchAsk | null>(null)

  let picking: Promise<void> | null = null
  let measurement: { started: number; result: Promise<Map<string, number>> } | null = null

  /** Moves this window to a node: the client, the current name and `qelm.node`. */
  function moveTo(target: NodeEntry): void {
    useServerNode(target.url)
    node.value = target.name
    writeText('session', storageKeys.node, target.name)
  }

  async function refreshNodes(base: string = serverBaseUrl): Promise<void> {
    const info = await fetchNodeInfo(base)
    if (!info) return
    if (info.nodes.length > 0) nodes.value = info.nodes
    relays.value = info.relays
  }

  function relayLatency(): Promise<Map<string, number>> {
    const now = Date.now()
    if (!measurement || now - measurement.started > relayMeasurementMs) {
      measurement = { started: now, result: measureRelays(relays.value) }
    }
    return measurement.result
  }

  async function choose(): Promise<void> {
    void host.loadConfig()
    const list = await loadNodeList()
    nodes.value = list
    if (list.length === 0) return
    const remembered = {
      node: readText('session', storageKeys.node) ?? '',
      preferred: readText('local', storageKeys.preferredNode) ?? '',
    }
    let chosen = await chooseStartNode(list, remembered)
    if (!chosen) return
    await refreshNodes(chosen.url)
    if (!remembered.node && !remembered.preferred && relays.value.length > 0) {
      chosen = (await nearestRegionNode(nodes.value, relays.value, await relayLatency())) ?? chosen
    }
    if (chosen.name !== node.value) useServerNode(chosen.url)
    node.value = chosen.name
    writeText('session', storageKeys.node, chosen.name)
  }

  /** Chooses the start node once per page; every caller shares the one choice. */
  function pickNode(): Promise<void> {
    picking ??= choose()
    return picking
  }

  /** After repeated failures: another node when the current one fails its health check. */
  async function failoverTarget(): Promise<NodeEntry | null> {
    if (nodes.value.length <= 1) return null
    return chooseFailover(nodes.value, node.value)
  }

  async function switchNode(name: string): Promise<void> {
    const target = nodes.value.find((entry) => entry.name === name)
    if (!target) throw codeError('room_unavailable')
    host.dropSockets()
    moveTo(target)
    await host.connect()
    if (!host.socket()) throw codeError('network_error')
  }

  async function chooseNode(name: string): Promise<void> {
    await switchNode(name)
    writeText('local', storageKeys.preferredNode, name)
  }

  async function leaveDrainingNode(): Promise<boolean> {
    const target = await pickFastestNode(nodes.value.filter((entry) => entry.name !== node.value))
    if (!target) return false
    await switchNode(target.name)
    return true
  }

  function confirmSwitch(name: string): Promise<boolean> {
    switchAsk.value?.answer(false)
    return new Promise<boolean>((resolve) => {
      const ask: SwitchAsk = {
        node: name,
        answer: (yes) => {
          if (switchAsk.value === ask) switchAsk.value = null
          resolve(yes)
        },
      }
      switchAsk.value = ask
    })
  }

  return { node, nodes, relays, switchAsk, moveTo, pickNode, refreshNodes, relayLatency, failoverTarget, switchNode, chooseNode, leaveDrainingNode, confirmSwitch }
}
