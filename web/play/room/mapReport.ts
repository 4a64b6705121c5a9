// The report of the local map to the room: each time the room's map changes, and after every join
// and re-join (a service that lost the member forgot its report), "downloading" goes out first,
// then "installed" or "invalid" once the map is checked or fetched, or "missing" when that fails.
// Only the newest run, and only while the room's map is still its map, sets the flags.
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
  let runs = 0

  /** A report of the same map again keeps the flags until its own result is in. */
  async function report(digest: string, sameMap = false): Promise<void> {
    const run = ++runs
    if (!sameMap) mapInstalled.value = false
    if (!digest) {
      mapChecking.value = false
      return
    }
    if (!sameMap) mapChecking.value = true
    const current = () => run === runs && host.digest() === digest
    try {
      await host.send(digest, 'downloading')
      if (!current()) return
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

  /** Reports the current map once more (after a join: the service may have forgotten it). */
  function again(): void {
    const digest = host.digest()
    if (digest) void report(digest, true)
  }

  return { mapInstalled, mapChecking, again }
}
