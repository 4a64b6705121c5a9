// The `lobby` store: the lobby chat, a public room channel that the friends rail shows.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import type { Channel, ChannelMessage } from '@heroiclabs/nakama-js'
import { useSessionStore } from '../../net/sessionStore'
import { roomChatLimit } from '../room/protocol'

export interface LobbyChatLine {
  id: string
  at: number
  userId: string
  name: string
  text: string
}

/** Nakama's channel type of a public room channel. */
const roomChannel = 1

export const useLobbyStore = defineStore('lobby', () => {
  const session = useSessionStore()
  const chat = ref<LobbyChatLine[]>([])
  const channel = shallowRef<Channel | null>(null)

  session.on('channelmessage', (raw) => {
    const message = raw as ChannelMessage
    if (!channel.value || message.channel_id !== channel.value.id) return
    const content = typeof message.content === 'string' ? safeParse(message.content) : message.content
    const text = (content as { text?: unknown } | null)?.text
    const at = Date.parse(message.create_time ?? '')
    const lines = [
      ...chat.value,
      {
        id: message.message_id ?? '',
        at: Number.isNaN(at) ? Date.now() : at,
        userId: message.sender_id ?? '',
        name: message.username ?? '',
        text: typeof text === 'string' ? text : '',
      },
    ]
    chat.value = lines.length > roomChatLimit ? lines.slice(lines.length - roomChatLimit) : lines
  })

  async function joinChat(name = 'lobby.global'): Promise<void> {
    const socket = await session.requireSocket()
    channel.value = await socket.joinChat(name, roomChannel, false, false)
  }

  async function sendChat(text: string): Promise<void> {
    if (!channel.value) await joinChat()
    const socket = await session.requireSocket()
    await socket.writeChatMessage(channel.value!.id, { text })
  }

  async function leaveChat(): Promise<void> {
    const joined = channel.value
    channel.value = null
    if (joined && session.socket) await session.socket.leaveChat(joined.id).catch(() => undefined)
  }

  return { chat, channel, joinChat, sendChat, leaveChat }
})

function safeParse(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return null
  }
}
