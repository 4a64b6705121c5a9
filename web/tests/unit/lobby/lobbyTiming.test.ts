// The lobby store against a network with real timing: a refresh that fails late, a watch still on
// its way when the page leaves or the socket changes, and answers for a user who has gone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useLobbyStore } from '../../../play/lobby/lobbyStore'
import { holdHttpProcedures, httpRefusal, timedSession, type TimedSession } from '../support/timedSession'

let session: TimedSession
vi.mock('../../../net/sessionStore', () => ({ useSessionStore: () => session }))

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)

const label = (name: string, fields: Record<string, unknown> = {}) =>
  JSON.stringify({ v: 1, name, map: 'a'.repeat(64), map_name: 'Map', game_mode: 1, host: 'hana', players: 1, max: 4, phase: 'open', mode: 'normal', locked: false, build: 'b1', ...fields })

const names = (lobby: ReturnType<typeof useLobbyStore>) => lobby.rooms.map((room) => room.name)
const streamUpdate = (update: object) => session.socket!.push('streamdata', { stream: { mode: 100, label: 'lobby.rooms', subject: '', subcontext: '' }, data: JSON.stringify(update) })
const watchCalls = () => session.calls.filter((c) => c.name === 'rpc lobby.watch').map((c) => c.payload.watch)

/** The lobby with one good refresh behind it, listing rooms "Old" and "Kept". */
async function listed() {
  const lobby = useLobbyStore()
  const refresh = lobby.refresh()
  await pass(0)
  session.next('http lobby.rooms').answer({ rooms: [{ id: 'r-old', label: label('Old') }, { id: 'r-kept', label: label('Kept') }] })
  await refresh
  return lobby
}

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  localStorage.clear()
  session = timedSession('me')
  holdHttpProcedures(session)
})

afterEach(() => {
  vi.useRealTimers()
})

describe('the room list under real timing', () => {
  it('applies the stream updates of a refresh that fails, to the list it keeps', async () => {
    const lobby = await listed()
    const refresh = lobby.refresh()
    await pass(0)
    streamUpdate({ id: 'r-old', closed: true })
    streamUpdate({ id: 'r-new', label: label('New') })
    session.next('http lobby.rooms').fail(httpRefusal('internal', 500))
    await refresh
    expect(lobby.error).toBe('rooms_unavailable')
    expect(names(lobby)).toEqual(['Kept', 'New'])
  })

  it('keeps each entry that parses when others are null, without an id or not records', async () => {
    const lobby = useLobbyStore()
    const refresh = lobby.refresh()
    await pass(0)
    session.next('http lobby.rooms').answer({ rooms: [null, { id: 'r1', label: label('One') }, { label: label('No id') }, { id: '', label: label('Empty id') }, 7, { id: 'r2', label: label('Two') }] })
    await refresh
    expect([lobby.error, names(lobby)]).toEqual(['', ['One', 'Two']])
  })

  it('drops a list that answers a user who signed out meanwhile', async () => {
    const lobby = await listed()
    const refresh = lobby.refresh()
    await pass(0)
    const late = session.next('http lobby.rooms')
    session.endSession()
    session.signIn('u2')
    await pass(0)
    late.answer({ rooms: [{ id: 'r-secret', label: label('Old user') }] })
    await refresh
    expect(names(lobby)).toEqual([])
    expect(lobby.loaded).toBe(false)
  })
})

describe('the live stream under real timing', () => {
  it('stops the stream once a watch answers that the page left while it was on its way', async () => {
    const lobby = useLobbyStore()
    const watch = lobby.watch()
    await pass(0)
    await lobby.unwatch()
    session.next('rpc lobby.watch').answer({ id: 'lobby.watch', payload: '{}' })
    await pass(0)
    expect(watchCalls()).toEqual([true, false])
    session.next('rpc lobby.watch').answer({ id: 'lobby.watch', payload: '{}' })
    await watch
    expect(lobby.watching).toBe(false)
  })

  it('keeps watching on the new socket when the old socket\'s watch fails 10 s later', async () => {
    const lobby = useLobbyStore()
    void lobby.watch()
    await pass(0)
    const oldWatch = session.next('rpc lobby.watch')
    const socket = session.reconnect()
    await pass(0)
    socket.next('rpc lobby.watch').answer({ id: 'lobby.watch', payload: '{}' })
    await pass(0)
    expect(lobby.watching).toBe(true)
    await pass(10000)
    expect(oldWatch.state).toBe('timed_out')
    expect(lobby.watching).toBe(true)
  })

})

describe('the lobby chat under real timing', () => {
  const channelId = '2...lobby.global'
  const line = (id: string, text: string) =>
    session.socket!.push('channelmessage', { channel_id: channelId, message_id: id, sender_id: 'u2', username: 'Hana', content: { text }, create_time: '2026-01-01T12:00:00Z' })

  it('leaves a channel whose join answers after the chat was left, and collects none of its lines', async () => {
    const lobby = useLobbyStore()
    const joining = lobby.joinChat().catch((error: Error) => error.message)
    await pass(0)
    await lobby.leaveChat()
    session.next('joinChat').answer({ id: channelId })
    await pass(0)
    line('m1', 'anyone?')
    const leave = session.next('leaveChat')
    leave.answer()
    expect([leave.args, lobby.channel, lobby.chat, await joining]).toEqual([[channelId], null, [], 'channel_unavailable'])
  })

  it('joins on the socket it waited for and collects its lines', async () => {
    session.beginSignIn('me')
    const lobby = useLobbyStore()
    const joining = lobby.joinChat()
    await pass(0)
    session.connect()
    await pass(0)
    for (const call of session.waiting('joinChat')) call.answer({ id: channelId })
    await joining
    line('m1', 'hello')
    expect([lobby.channel?.id, lobby.chat.map((entry) => entry.text)]).toEqual([channelId, ['hello']])
  })
})
