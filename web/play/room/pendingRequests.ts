// Room requests waiting for their acknowledgement: a newer `State` that passes the request's
// test, an `Error` naming its op code, or the time-out. Each record settles once, in order.
import { codeError } from '../../net/errors'
import type { RoomState } from './protocol'

/** The code a request fails with when its room is left or lost: the room page keeps it quiet. */
export const roomGoneCode = 'room_gone'

export interface PendingRequest {
  op: number
  done: (state: RoomState) => boolean
  resolve: () => void
  reject: (code: string) => void
  drop: () => void
}

export class PendingRequests {
  private readonly records: PendingRequest[] = []

  /** Adds a record; the promise settles with it. `onTimeout` runs when the time runs out first. */
  add(op: number, base: number, test: (state: RoomState) => boolean, timeoutMs: number, onTimeout: () => void): { record: PendingRequest; promise: Promise<void> } {
    let record!: PendingRequest
    const promise = new Promise<void>((resolve, reject) => {
      const settle = (action: () => void) => {
        const at = this.records.indexOf(record)
        if (at < 0) return
        this.records.splice(at, 1)
        clearTimeout(timer)
        action()
      }
      const timer = setTimeout(() => {
        if (!this.records.includes(record)) return
        settle(() => reject(codeError('request_timeout')))
        onTimeout()
      }, timeoutMs)
      record = {
        op,
        done: (state) => state.seq > base && test(state),
        resolve: () => settle(resolve),
        reject: (code) => settle(() => reject(codeError(code))),
        drop: () => settle(() => reject(codeError(roomGoneCode))),
      }
      this.records.push(record)
    })
    return { record, promise }
  }

  /** A new accepted state: resolves every record it passes, oldest first. */
  accept(state: RoomState): void {
    for (const record of [...this.records]) if (record.done(state)) record.resolve()
  }

  /** Rejects the oldest record of that op; false when there is none. */
  rejectFirst(op: number, code: string): boolean {
    const record = this.records.find((r) => r.op === op)
    if (!record) return false
    record.reject(code)
    return true
  }

  /** Forgets every record without settling it: the room they were made in is gone, and nobody
   * waits for an answer from it (their timers stop, so no Sync goes out). */
  dropAll(): void {
    for (const record of [...this.records]) record.drop()
  }

  resolveAll(op: number): void {
    for (const record of this.records.filter((r) => r.op === op)) record.resolve()
  }

  get size(): number {
    return this.records.length
  }
}
