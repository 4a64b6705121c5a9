// Local-storage helpers: a key that cannot be read or parsed counts as absent, and a
// failed write is ignored.
import { useStorage } from '@vueuse/core'
import type { Ref } from 'vue'

export function readJson(key: string): unknown {
  try {
    const text = localStorage.getItem(key)
    return text === null ? null : (JSON.parse(text) as unknown)
  } catch {
    return null
  }
}

export function writeJson(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value))
  } catch {
    // Storage is blocked or full: the preference lasts for this page only.
  }
}

/** Fields of a stored object that have the default's type; missing or null fields take the default. */
export function withDefaults<T extends object>(stored: unknown, defaults: T): T {
  const result = { ...defaults }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return result
  const source = stored as Record<string, unknown>
  for (const key of Object.keys(defaults) as (keyof T & string)[]) {
    const value = source[key]
    if (value !== undefined && value !== null && typeof value === typeof defaults[key]) {
      result[key] = value as T[typeof key]
    }
  }
  return result
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown
  } catch {
    return null
  }
}

/**
 * A preference object kept in local storage under `key`. What is stored is read through
 * `guard`, which merges it over the defaults and keeps only values of the right type;
 * every change, also deep inside, is written back.
 */
export function usePrefs<T extends object>(key: string, guard: (stored: unknown) => T): Ref<T> {
  return useStorage<T>(key, guard(null), undefined, {
    mergeDefaults: true,
    writeDefaults: false,
    serializer: { read: (text) => guard(parseJson(text)), write: (value) => JSON.stringify(value) },
    onError: () => undefined,
  })
}
