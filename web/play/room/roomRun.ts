// The room page's one action runner, shared with its parts: each key runs once at a time and
// failures toast their error text, except "start_rejected", whose blocker texts show instead.
import { inject, provide, type InjectionKey } from 'vue'
import { useRun } from '../../net/run'

export type RoomRun = ReturnType<typeof useRun>

const key: InjectionKey<RoomRun> = Symbol('roomRun')

export function provideRoomRun(): RoomRun {
  const runner = useRun(['start_rejected'])
  provide(key, runner)
  return runner
}

export function useRoomRun(): RoomRun {
  return inject(key) ?? useRun(['start_rejected'])
}
