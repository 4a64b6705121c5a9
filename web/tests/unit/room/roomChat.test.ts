import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { mount } from '@vue/test-utils'
import type { Session } from '@heroiclabs/nakama-js'
import RoomChat from '../../../play/room/RoomChat.vue'
import { useRoomStore } from '../../../play/room/roomStore'
import { useSessionStore } from '../../../net/sessionStore'
import { useSocialStore } from '../../../play/social/socialStore'
import { i18n } from '../../../shared/locales'

beforeEach(() => {
  setActivePinia(createPinia())
  i18n.global.locale.value = 'en'
})

describe('room chat lines', () => {
  it('shows system lines by their text, leaves out blocked users, and names only others as players', async () => {
    useSessionStore().session = { user_id: 'me', username: 'Me' } as Session
    useSocialStore().friends = [{ user: { id: 'troll', username: 'Troll' }, state: 3 }] as never
    useRoomStore().chat = [
      { at: 1, user_id: '', name: '', text: 'Gus', system: 'joined' },
      { at: 2, user_id: '', name: '', text: 'start_timeout', system: 'start_failed' },
      { at: 3, user_id: 'troll', name: 'Troll', text: 'spam' },
      { at: 4, user_id: 'u2', name: 'Gus', text: 'hello' },
      { at: 5, user_id: 'me', name: 'Me', text: 'hi' },
    ]
    const wrapper = mount(RoomChat, { global: { plugins: [i18n] } })
    const lines = wrapper.findAll('.chat-line').map((line) => line.text().replace(/^\[[^\]]*\]\s*/, '').replace(/\s+/g, ' '))
    expect(lines).toEqual(['Gus joined', 'Start failed: a player did not connect in time', 'Gus: hello', 'Me: hi'])
    expect(wrapper.findAll('button.chat-name').map((b) => b.text())).toEqual(['Gus:'])
  })
})
