// What the page frame reads from stores that have not arrived yet. Until they do these
// neutral values stand in, so the frame's rules (status bar, node choice) work unchanged
// and can be set from tests.
import { reactive } from 'vue'

export const features = reactive({
  /** Label and last ping of the current server node. */
  nodeLabel: '',
  nodePing: Number.POSITIVE_INFINITY,
  /** Pings the current server node; the answer lands in nodePing. */
  pingNode: (): void => undefined,
})
