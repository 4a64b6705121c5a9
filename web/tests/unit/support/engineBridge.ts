// A native bridge for engine runs: commands answer from a table (a thrown value is the command's
// error text), events reach every handler subscribed at that moment.
import type { BridgeEvent, NativeBridge } from '../../../shared/bridge'

export type CommandAnswer = (args: Record<string, unknown> | undefined) => unknown

export interface EngineBridge {
  invoked: [string, Record<string, unknown> | undefined][]
  emit(event: string, payload: unknown): void
  subscribed(event: string): number
  commands(name: string): Record<string, unknown>[]
}

export function installEngineBridge(answers: Record<string, CommandAnswer> = {}): EngineBridge {
  const invoked: EngineBridge['invoked'] = []
  const handlers = new Map<string, Set<(e: BridgeEvent) => void>>()
  const defaults: Record<string, CommandAnswer> = {
    qelm_status: () => ({ executable: true, retail: true, detail: '/games/ra2', engine_path: '/opt/qelm80z', engine_bundled: true, tray_hosted: true }),
    qelm_build_identity: () => 'abc123.hd',
    qelm_read_replay: () => null,
    qelm_engine_log: () => '',
  }
  const bridge: NativeBridge = {
    invoke: async (command, args) => {
      invoked.push([command, args])
      const answer = answers[command] ?? defaults[command]
      return answer ? answer(args) : null
    },
    listen: async (event, handler) => {
      let set = handlers.get(event)
      if (!set) handlers.set(event, (set = new Set()))
      set.add(handler)
      return () => set.delete(handler)
    },
  }
  window.__QELM__ = bridge
  return {
    invoked,
    emit: (event, payload) => {
      for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload })
    },
    subscribed: (event) => handlers.get(event)?.size ?? 0,
    commands: (name) => invoked.filter(([command]) => command === name).map(([, args]) => args ?? {}),
  }
}

/** Waits until the predicate holds, turning the event loop meanwhile. */
export async function until(predicate: () => boolean, what = 'the condition'): Promise<void> {
  for (let i = 0; i < 200; i++) {
    if (predicate()) return
    await new Promise((resolve) => setTimeout(resolve, 0))
  }
  throw new Error(`timed out waiting for ${what}`)
}
