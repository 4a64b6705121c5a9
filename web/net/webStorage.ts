// Local and session storage for the service client's keys: a key that cannot be read counts as
// absent and a failed write is ignored (blocked or full storage makes a value last for the page).

export type StorageKind = 'local' | 'session'

function storage(kind: StorageKind): Storage | null {
  try {
    return kind === 'local' ? window.localStorage : window.sessionStorage
  } catch {
    return null
  }
}

export function readText(kind: StorageKind, key: string): string | null {
  try {
    return storage(kind)?.getItem(key) ?? null
  } catch {
    return null
  }
}

export function writeText(kind: StorageKind, key: string, value: string): void {
  try {
    storage(kind)?.setItem(key, value)
  } catch {
    // ignored: the value lasts for this page only
  }
}

export function removeKey(kind: StorageKind, key: string): void {
  try {
    storage(kind)?.removeItem(key)
  } catch {
    // ignored
  }
}

export const storageKeys = {
  session: 'qelm.session',
  device: 'qelm.device',
  node: 'qelm.node',
  preferredNode: 'qelm.node.preferred',
  lastGame: 'qelm.lastGame',
} as const
