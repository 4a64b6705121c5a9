// Account rules the page checks before anything is sent, and the return path after sign-in.
import { readText, removeKey, writeText } from '../net/webStorage'

export const usernamePattern = /^[A-Za-z0-9_-]{1,24}$/
export const emailPattern = /^[^@\s]{1,64}@[^@\s]{1,255}\.[^@\s]{1,63}$/
export const passwordMinLength = 8
export const passwordMaxLength = 128

export const isValidUsername = (name: string): boolean => usernamePattern.test(name)
export const isValidEmail = (email: string): boolean => emailPattern.test(email)
export const isValidPassword = (password: string): boolean => password.length >= passwordMinLength

export const defaultNext = '/lobby'
export const nextStorageKey = 'qelm.next'

/** A path on this page to go to after sign-in: it starts with one "/" and holds no backslash
 * or control character (browsers read "/\host" and "/<tab>/host" as another host). Anything
 * else gives the lobby. */
export function sanitizeNext(value: unknown): string {
  if (typeof value !== 'string' || !value.startsWith('/') || value.startsWith('//')) return defaultNext
  // eslint-disable-next-line no-control-regex
  if (/[\\\u0000-\u001f\u007f]/.test(value)) return defaultNext
  return value
}

/** A return path that marks a room invitation (a room link opened while signed out). */
export function isInvitation(next: string): boolean {
  return next.startsWith('/rooms/')
}

/** Keeps the return path across a round trip through an identity provider (browser only). */
export function rememberNext(path: string): void {
  writeText('session', nextStorageKey, path)
}

export function takeNext(): string {
  const stored = readText('session', nextStorageKey)
  removeKey('session', nextStorageKey)
  return sanitizeNext(stored)
}
