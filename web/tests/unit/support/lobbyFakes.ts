// A realtime socket with the lobby's calls (socket procedures and the lobby chat).
import { FakeSocket } from './fakes'

export class LobbySocket extends FakeSocket {
  rpcs: { id: string; payload: string }[] = []
  rpcFailure: unknown = null
  joins: { target: string; type: number; persistence: boolean; hidden: boolean }[] = []
  writes: { channelId: string; content: unknown }[] = []
  leaves: string[] = []

  constructor() {
    super('A', 'open')
  }

  rpc(id: string, payload: string) {
    this.rpcs.push({ id, payload })
    return this.rpcFailure ? Promise.reject(this.rpcFailure) : Promise.resolve({ id, payload: '{}' })
  }

  joinChat(target: string, type: number, persistence: boolean, hidden: boolean) {
    this.joins.push({ target, type, persistence, hidden })
    return Promise.resolve({ id: `2...${target}`, presences: [], self: {} })
  }

  writeChatMessage(channelId: string, content: unknown) {
    this.writes.push({ channelId, content })
    return Promise.resolve({ channel_id: channelId })
  }

  leaveChat(channelId: string) {
    this.leaves.push(channelId)
    return Promise.resolve()
  }

  /** The service sends an update of the room list's stream. */
  roomUpdate(update: object, stream = { mode: 100, label: 'lobby.rooms' }): void {
    this.onstreamdata({ stream: { ...stream, subject: '', subcontext: '' }, data: JSON.stringify(update) } as never)
  }
}

export const lobbySockets: LobbySocket[] = []
