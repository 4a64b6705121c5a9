// The report of the local map to the room: each time the room's map changes, "downloading" goes
// out first, then "installed" or "invalid" once the map is checked or fetched, or "missing" when
// that fails. Only the run for the room's current map sets the flags.
import { ref, watch } from 'vue'
import type { MapStatusValue } from './protocol'

export interface MapReportHost {
  /** The room map's digest, empty without a joined room or map. */
  digest: () => string
  ensureMap: (digest: string) => Promise<boolean>
  send: (digest: string, status: MapStatusValue) => Promise<void>
}

export function useMapReport(host: MapReportHost) {
  const mapInstalled = ref(false)
  const mapChecking = ref(false)

  async function report(digest: string): Promise<void> {
    mapInstalled.value = false
    if (!digest) {
      mapChecking.value = false
      return
    }
    mapChecking.value = true
    const current = () => host.digest() === digest
    try {
      await host.send(digest, 'downloading')
      const ok = await host.ensureMap(digest)
      if (!current()) return
      mapInstalled.value = ok
      await host.send(digest, ok ? 'installed' : 'invalid')
    } catch {
      if (current()) await host.send(digest, 'missing').catch(() => undefined)
    } finally {
      if (current()) mapChecking.value = false
    }
  }

  watch(host.digest, (digest) => void report(digest), { immediate: true })

  return { mapInstalled, mapChecking }
}
