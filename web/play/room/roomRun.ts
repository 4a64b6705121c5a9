// The room page's one action runner, shared with its parts: each key runs once at a time and
// failures toast their error text, except "start_rejected", whose blocker texts show instead, and
// the end of a request whose room is gone, which the closing notice explains.
import { inject, provide, type InjectionKey } from 'vue'
import { useRun } from '../../net/run'
import { roomGoneCode } from './pendingRequests'

const quietCodes = ['start_rejected', roomGoneCode]

export type RoomRun = ReturnType<typeof useRun>

const key: InjectionKey<RoomRun> = Symbol('roomRun')

export function provideRoomRun(): RoomRun {
  const runner = useRun(quietCodes)
  provide(key, runner)
  return runner
}

export function useRoomRun(): RoomRun {
  return inject(key) ?? useRun(quietCodes)
}
