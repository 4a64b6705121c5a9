// The page's side of the native bridge. In the launcher's window the shell injects
// `window.__QELM__` before any script of the page runs; in a browser it is absent.
// Nothing else in the page touches that object: every native call and event goes
// through the functions below, and each call looks the object up again.

import type { CommandArgs, CommandName, CommandResult } from './commands'

export interface BridgeEvent {
  event: string
  payload: unknown
}

export type Unlisten = () => void

/** Asks the bridge for byte vectors as Uint8Array rather than plain arrays of numbers. */
export interface InvokeOptions {
  bytes: 'typed'
}

export interface NativeBridge {
  invoke(command: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>
  listen(event: string, handler: (e: BridgeEvent) => void): Promise<Unlisten>
}

declare global {
  interface Window {
    __QELM__?: NativeBridge
  }
}

function bridge(): NativeBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__QELM__
}

function requireBridge(): NativeBridge {
  const found = bridge()
  if (!found) throw new Error('desktop_only')
  return found
}

/** True when the page runs in the launcher's window. */
export function isDesktop(): boolean {
  return bridge() !== undefined
}

const typedBytes: InvokeOptions = { bytes: 'typed' }

/**
 * Invokes a native command. The command's error text arrives as the rejection value;
 * there is no retry and no time-out here. A command with nothing to return answers null.
 * Byte arrays pass as Uint8Array both ways, without conversion.
 */
export function invokeCommand<K extends CommandName>(command: K, args?: CommandArgs<K>): Promise<CommandResult<K>> {
  let target: NativeBridge
  try {
    target = requireBridge()
  } catch (err) {
    return Promise.reject(err)
  }
  return target.invoke(command, args, typedBytes) as Promise<CommandResult<K>>
}

/** Subscribes to a native event; the handler receives the payload alone. */
export function listenEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  let target: NativeBridge
  try {
    target = requireBridge()
  } catch (err) {
    return Promise.reject(err)
  }
  return target.listen(event, (e) => handler(e.payload as T))
}

/** A byte array as received from the native side (a Uint8Array; a plain array of numbers is copied). */
export function toBytes(value: Uint8Array | readonly number[]): Uint8Array {
  if (value instanceof Uint8Array) return value
  return Uint8Array.from(value)
}
