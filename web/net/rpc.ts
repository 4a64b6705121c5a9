// Remote procedures of the server module, called through the one game-server client.
import type { Session } from '@heroiclabs/nakama-js'
import { gameClient } from './endpoint'

/** Calls a remote procedure; the answer's payload, parsed. Failures are what the client throws:
 * the HTTP response, the text "Request timed out." or a network error. */
export async function callRpc<T = Record<string, unknown>>(session: Session, id: string, payload: object): Promise<T> {
  const answer = await gameClient.rpc(session, id, payload)
  return answer.payload as T
}

type Payload = Record<string, unknown>

export const rpcApi = {
  createRoom: (s: Session, payload: object) => callRpc<{ room_id: string }>(s, 'room.create', payload),
  invite: (s: Session, userId: string, roomId: string) => callRpc(s, 'room.invite', { user_id: userId, room_id: roomId }),
  spawn: (s: Session, gameId: string) => callRpc(s, 'game.spawn', { game_id: gameId, offline: true }),
  lobbyRooms: (s: Session, query: { build: string; mode: string; state: string; map: string; limit: number }) =>
    callRpc<{ rooms?: { id?: string; label?: string }[] }>(s, 'lobby.rooms', query),
  presence: (s: Session, userIds: string[]) => callRpc<{ players: Payload[] }>(s, 'lobby.presence', { user_ids: userIds }),
  cancelGame: (s: Session, gameId: string) => callRpc(s, 'game.cancel', { game_id: gameId }),
  activeGame: (s: Session) => callRpc<{ game: Payload | null }>(s, 'game.active', {}),
  rejoinGame: (s: Session, gameId: string, build: string, takeover: boolean) =>
    callRpc(s, 'game.rejoin', { game_id: gameId, build, takeover }),
  abandonGame: (s: Session, gameId: string) => callRpc(s, 'game.abandon', { game_id: gameId }),
  engineCrash: (s: Session, report: object) => callRpc(s, 'engine.crash', report),
  mapBegin: (s: Session, sha256: string, byteLength: number) =>
    callRpc<{ received: number; status: string }>(s, 'map.begin', { sha256, byte_length: byteLength }),
  mapChunk: (s: Session, sha256: string, offset: number, data: string) =>
    callRpc<{ received: number; status: string }>(s, 'map.chunk', { sha256, offset, data }),
  mapGet: (s: Session, sha256: string) => callRpc(s, 'map.get', { sha256 }),
  mapTicket: (s: Session, sha256: string) => callRpc<{ url: string }>(s, 'map.ticket', { sha256 }),
  mapList: (s: Session, search: string, offset = 0, limit = 50, mode = '') =>
    callRpc<{ maps: Payload[] }>(s, 'map.list', { search, mode, offset, limit }),
  mapLibrary: (s: Session, query: object) => callRpc<{ maps: Payload[]; total: number }>(s, 'map.library', query),
  mapDownload: (s: Session, sha256: string, offset: number, length: number) =>
    callRpc<{ data: string; complete: boolean }>(s, 'map.download', { sha256, offset, length }),
  history: (s: Session, userId = '', before = 0, limit = 20) =>
    callRpc<{ games: Payload[] }>(s, 'stats.history', { user_id: userId, before, limit }),
  summary: (s: Session, userId = '') => callRpc(s, 'stats.summary', { user_id: userId }),
  standings: (s: Session, userId = '') => callRpc<{ standings: Payload[] }>(s, 'stats.standings', { user_id: userId }),
  leaderboard: (s: Session, queue: string, season = 0, offset = 0, limit = 50) =>
    callRpc<{ records: Payload[]; me: Payload | null; season: number }>(s, 'leaderboard.list', { queue, season, offset, limit }),
  replayUpload: (s: Session, gameId: string, data: string) => callRpc(s, 'replay.upload', { game_id: gameId, data }),
  replayDownload: (s: Session, gameId: string) => callRpc<{ data: string }>(s, 'replay.download', { game_id: gameId }),
  changePassword: (s: Session, current: string, password: string) =>
    callRpc(s, 'account.change_password', { current, password }),
  logoutAll: (s: Session) => callRpc(s, 'account.logout_all', {}),
}
