// The lobby chat members of the `lobby` store: a public room channel without history, joined
// again after every reconnection while it is wanted.
import { shallowRef } from 'vue'
import type { Channel, ChannelMessage, Socket } from '@heroiclabs/nakama-js'
import { codeError } from '../../net/errors'
import { roomChatLimit } from '../room/protocol'
import { readContent, textField } from '../social/socialTypes'

export const lobbyChannelName = 'lobby.global'
/** Nakama's channel type of a room channel. */
const roomChannel = 1

export interface LobbyChatLine {
  id: string
  /** Milliseconds since 1970: the creation time, or the arrival when that cannot be read. */
  at: number
  userId: string
  name: string
  text: string
}

export interface LobbyChatHost {
  socket: () => Promise<Socket>
  /** The socket now connected, if any. */
  currentSocket: () => Socket | null
}

function timeOf(text: string | undefined): number {
  const at = text ? Date.parse(text) : Number.NaN
  return Number.isNaN(at) ? Date.now() : at
}

export function useLobbyChat(host: LobbyChatHost) {
  const chat = shallowRef<LobbyChatLine[]>([])
  const channel = shallowRef<Channel | null>(null)
  let wanted = false
  let wantedName = lobbyChannelName
  /** Changes when the chat is left and with each new socket: a join answered for an older one is
   * not the joined channel. */
  let generation = 0

  async function joinChat(name = lobbyChannelName): Promise<Channel> {
    wanted = true
    wantedName = name
    const socket = await host.socket()
    const mine = generation
    const joined = await socket.joinChat(name, roomChannel, false, false)
    if (mine !== generation) {
      // Left while the join was on its way: its lines are no longer shown, so none are collected.
      if (!wanted && host.currentSocket() === socket) await socket.leaveChat(joined.id).catch(() => undefined)
      throw codeError('channel_unavailable')
    }
    channel.value = joined
    return joined
  }

  async function sendChat(text: string): Promise<void> {
    const joined = channel.value ?? (await joinChat(lobbyChannelName))
    const socket = await host.socket()
    await socket.writeChatMessage(joined.id, { text })
  }

  async function leaveChat(): Promise<void> {
    wanted = false
    generation++
    const joined = channel.value
    const socket = host.currentSocket()
    channel.value = null
    if (joined && socket) await socket.leaveChat(joined.id).catch(() => undefined)
  }

  function onChannelMessage(message: ChannelMessage): void {
    if (!channel.value || message.channel_id !== channel.value.id) return
    const line: LobbyChatLine = {
      id: message.message_id ?? '',
      at: timeOf(message.create_time),
      userId: message.sender_id ?? '',
      name: message.username ?? '',
      text: textField(readContent(message.content), 'text'),
    }
    const lines = [...chat.value, line]
    chat.value = lines.length > roomChatLimit ? lines.slice(lines.length - roomChatLimit) : lines
  }

  /** After a reconnection: the old channel is gone with its socket; join again when wanted. */
  function onConnected(): void {
    generation++
    channel.value = null
    if (wanted) joinChat(wantedName).catch(() => undefined)
  }

  function reset(): void {
    chat.value = []
  }

  return { chat, channel, joinChat, sendChat, leaveChat, onChannelMessage, onConnected, reset }
}
