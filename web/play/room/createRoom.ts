// Creating a room: the service's `room.create`, once more on another node when this one is
// draining, then the join, the remembered room speed, and `qelm.lastRoom`.
import type { MapRecord } from '../../game/maps/records'
import { loadSpeed, roomSpeedKey } from '../../game/solo/gameConstants'
import { codeOf } from '../../net/errors'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { writeLastRoom, type RoomType } from './lastRoom'
import { useRoomStore } from './roomStore'

export interface NewRoom {
  name: string
  type: RoomType
  gameMode: number
  password: string
  map: MapRecord
  build: string
}

/** Creates and joins the room; answers its id. */
export async function createRoom(fields: NewRoom): Promise<string> {
  const session = useSessionStore()
  const room = useRoomStore()
  if (room.roomId) await room.leave()
  const payload = {
    name: fields.name,
    mode: fields.type,
    game_mode: fields.gameMode,
    password: fields.password,
    map_sha256: fields.map.sha256,
    capacity: fields.map.players,
    build: fields.build,
  }
  let id: string
  try {
    id = (await rpcApi.createRoom(await session.current(), payload)).room_id
  } catch (error) {
    if ((await codeOf(error)) !== 'node_draining' || !(await session.leaveDrainingNode())) throw error
    id = (await rpcApi.createRoom(await session.current(), payload)).room_id
  }
  await room.join(id, fields.password)
  const speed = loadSpeed(roomSpeedKey)
  const options = room.room?.options
  if (options && options.game_speed !== speed) room.settings({ options: { ...options, game_speed: speed } }).catch(() => undefined)
  writeLastRoom(fields.type, fields.map.sha256)
  return id
}
