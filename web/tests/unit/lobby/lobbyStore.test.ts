import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { Session } from '@heroiclabs/nakama-js'
import { gameClient, resetServerEndpoint } from '../../../net/endpoint'
import { useSessionStore } from '../../../net/sessionStore'
import { lobbyRoomLimit, useLobbyStore } from '../../../play/lobby/lobbyStore'
import { FakeBroadcastChannel, fakeService } from '../support/fakes'
import { lobbySockets, type LobbySocket } from '../support/lobbyFakes'
import { token } from '../support/tokens'

vi.mock('../../../net/records', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../../net/records')>()
  const { LobbySocket: Made, lobbySockets: made } = await import('../support/lobbyFakes')
  return {
    ...actual,
    createGameSocket: () => {
      const socket = new Made()
      made.push(socket)
      return socket
    },
  }
})

const hour = 3600000
const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)
const socket = (): LobbySocket => lobbySockets.at(-1)!

const label = (name: string, fields: Record<string, unknown> = {}) =>
  JSON.stringify({ v: 1, name, map: 'a'.repeat(64), map_name: 'Map', game_mode: 1, host: 'hana', players: 1, max: 4, phase: 'open', mode: 'normal', locked: false, build: 'b1', ...fields })

let listed: { id: string; label: string }[]
let rpcAnswer: () => Promise<unknown>
let rpcPayloads: unknown[]

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2026, 0, 1, 13, 0) })
  const service = fakeService()
  vi.stubGlobal('fetch', service.fetch)
  vi.stubGlobal('BroadcastChannel', FakeBroadcastChannel)
  localStorage.clear()
  sessionStorage.clear()
  resetServerEndpoint()
  lobbySockets.length = 0
  listed = []
  rpcPayloads = []
  rpcAnswer = async () => ({ id: 'lobby.rooms', payload: { rooms: listed } })
  vi.spyOn(gameClient, 'rpc').mockImplementation(async (_s, id, payload) => {
    if (id !== 'lobby.rooms') throw new Error(`unexpected ${id}`)
    rpcPayloads.push(payload)
    return (await rpcAnswer()) as never
  })
  setActivePinia(createPinia())
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  FakeBroadcastChannel.open.clear()
})

async function connected() {
  const session = useSessionStore()
  session.session = Session.restore(token('me', Date.now() + hour), token('me', Date.now() + 24 * hour))
  session.nodes = [{ name: 'node-1', url: 'http://127.0.0.1:7350' }]
  const lobby = useLobbyStore()
  await session.connect(true)
  await pass(0)
  return { session, lobby }
}

const names = (lobby: ReturnType<typeof useLobbyStore>) => lobby.rooms.map((room) => room.name)

describe('refresh', () => {
  it('shows only labels of version 1, in room order, with the filters sent', async () => {
    const { lobby } = await connected()
    listed = [
      { id: 'a', label: label('Two', { players: 2 }) },
      { id: 'b', label: label('Old', { v: 2 }) },
      { id: 'c', label: 'not json' },
      { id: 'd', label: label('Three', { players: 3 }) },
    ]
    lobby.mode = 'custom'
    lobby.build = 'b1'
    await lobby.refresh()
    expect(names(lobby)).toEqual(['Three', 'Two'])
    expect(rpcPayloads.at(-1)).toEqual({ build: 'b1', mode: 'custom', state: '', map: '', limit: 500 })
    expect([lobby.loaded, lobby.loading, lobby.error]).toEqual([true, false, ''])
  })

  it.each([
    ['mode custom and state open', { mode: 'custom', state: 'open' }, '+label.mode:custom +label.phase:open'],
    ['no filter', {}, undefined],
  ] as const)('lists matches with %s when the service lacks the procedure', async (_name, filters, query) => {
    const { lobby } = await connected()
    Object.assign(lobby, filters)
    rpcAnswer = () => Promise.reject(new Response('{"message":"RPC function not found"}', { status: 404 }))
    const listMatches = vi.spyOn(gameClient, 'listMatches').mockResolvedValue({
      matches: [
        { match_id: 'm1', label: label('Listed'), size: 2 },
        { match_id: 'm2', label: label('Other', { v: 3 }) },
      ],
    })
    await lobby.refresh()
    expect(listMatches.mock.calls[0]!.slice(1)).toEqual([100, true, undefined, 0, 100, query])
    expect(lobby.rooms.map((r) => [r.id, r.size])).toEqual([['m1', 2]])
  })

  it('fails on any other failure without falling back, and keeps the list', async () => {
    const { lobby } = await connected()
    listed = [{ id: 'a', label: label('Kept') }]
    await lobby.refresh()
    rpcAnswer = () => Promise.reject(new Response('{}', { status: 500 }))
    const listMatches = vi.spyOn(gameClient, 'listMatches')
    await lobby.refresh()
    expect([names(lobby), lobby.error, lobby.loaded, listMatches.mock.calls.length]).toEqual([['Kept'], 'rooms_unavailable', true, 0])
    rpcAnswer = async () => ({ id: 'lobby.rooms', payload: { rooms: [] } })
    await lobby.refresh()
    expect(lobby.error).toBe('')
  })

  it('does nothing while signed out', async () => {
    const lobby = useLobbyStore()
    await lobby.refresh()
    expect([rpcPayloads.length, lobby.loaded]).toEqual([0, false])
  })
})

describe('the live room stream', () => {
  it('keeps an update that arrives during a refresh, applied after the refresh list', async () => {
    const { lobby } = await connected()
    await lobby.watch()
    let answer!: () => void
    rpcAnswer = () => new Promise((resolve) => (answer = () => resolve({ id: 'lobby.rooms', payload: { rooms: [{ id: 'a', label: label('Listed') }] } })))
    const refreshing = lobby.refresh()
    await pass(0)
    expect(lobby.loading).toBe(true)
    socket().roomUpdate({ id: 'b', label: label('Arrived', { players: 3 }), closed: false })
    socket().roomUpdate({ id: 'a', label: label('Listed', { players: 2 }), closed: false })
    answer()
    await refreshing
    expect(lobby.rooms.map((r) => [r.name, r.players])).toEqual([['Arrived', 3], ['Listed', 2]])
  })

  it.each([
    ['closed', { id: 'a', label: label('Gone'), closed: true }],
    ['failing the server-side filters', { id: 'a', label: label('Gone', { mode: 'normal' }), closed: false }],
    ['with a label of another version', { id: 'a', label: label('Gone', { v: 2 }) }],
  ])('removes a room by an update %s', async (_name, update) => {
    const { lobby } = await connected()
    lobby.mode = 'custom'
    listed = [{ id: 'a', label: label('Gone', { mode: 'custom' }) }, { id: 'b', label: label('Stays', { mode: 'custom' }) }]
    await lobby.refresh()
    socket().roomUpdate(update)
    expect(names(lobby)).toEqual(['Stays'])
  })

  it('adds a passing room in order, and ignores other streams and broken updates', async () => {
    const { lobby } = await connected()
    listed = [{ id: 'a', label: label('One') }]
    await lobby.refresh()
    socket().roomUpdate({ id: 'x', label: label('Other stream', { players: 3 }) }, { mode: 2, label: 'lobby.rooms' })
    socket().roomUpdate({ label: label('No id', { players: 3 }) })
    socket().onstreamdata({ stream: { mode: 100, label: 'lobby.rooms' }, data: 'not json' } as never)
    socket().roomUpdate({ id: 'b', label: label('Two', { players: 2 }) })
    expect(names(lobby)).toEqual(['Two', 'One'])
  })

  it('keeps at most the refresh limit of rooms however many the stream announces', async () => {
    const { lobby } = await connected()
    listed = [{ id: 'a', label: label('One') }]
    await lobby.refresh()
    for (let n = 0; n < lobbyRoomLimit + 100; n++) socket().roomUpdate({ id: `r${n}`, label: label(`Room ${n}`, { players: 2 }) })
    expect(lobby.rooms).toHaveLength(lobbyRoomLimit)
  })

  it('reads a list answer of odd entries as the rooms that parse', async () => {
    const { lobby } = await connected()
    rpcAnswer = async () => ({ id: 'lobby.rooms', payload: { rooms: [null, 5, { id: 'a', label: label('One') }, { id: 7, label: label('Bad id') }, { id: 'c' }] } })
    await lobby.refresh()
    expect([names(lobby), lobby.error]).toEqual([['One'], ''])
    rpcAnswer = async () => ({ id: 'lobby.rooms', payload: { rooms: { a: 1 } } })
    await lobby.refresh()
    expect([names(lobby), lobby.error]).toEqual([[], ''])
  })

  it('watches over the socket, and falls back to unwatched on failure', async () => {
    const { lobby } = await connected()
    await lobby.watch()
    expect([lobby.watching, socket().rpcs.at(-1)]).toEqual([true, { id: 'lobby.watch', payload: '{"watch":true}' }])
    await lobby.unwatch()
    expect([lobby.watching, socket().rpcs.at(-1)!.payload]).toEqual([false, '{"watch":false}'])
    socket().rpcFailure = new Error('boom')
    await lobby.watch()
    expect(lobby.watching).toBe(false)
  })

  it('watches and refreshes again on every connection while wanted, and joins the chat again', async () => {
    const { session, lobby } = await connected()
    await lobby.watch()
    await lobby.joinChat()
    const before = rpcPayloads.length
    socket().serverClose()
    await pass(0)
    expect(lobby.watching).toBe(false)
    await session.connect(true)
    await pass(0)
    expect(socket().rpcs).toEqual([{ id: 'lobby.watch', payload: '{"watch":true}' }])
    expect(socket().joins).toEqual([{ target: 'lobby.global', type: 1, persistence: false, hidden: false }])
    expect([lobby.watching, rpcPayloads.length]).toEqual([true, before + 1])
    await lobby.unwatch()
    await lobby.leaveChat()
    await session.connect(true)
    await pass(0)
    expect([socket().rpcs, socket().joins]).toEqual([[], []])
  })
})

describe('client-side filters', () => {
  it('hides full open rooms but keeps full rooms in game, and searches name, map and host', async () => {
    const { lobby } = await connected()
    listed = [
      { id: 'a', label: label('Open full', { players: 4 }) },
      { id: 'b', label: label('Playing full', { players: 4, phase: 'playing' }) },
      { id: 'c', label: label('Free', { host: 'Zed', locked: true }) },
    ]
    await lobby.refresh()
    lobby.hideFull = true
    expect(lobby.visible.map((r) => r.name)).toEqual(['Free', 'Playing full'])
    lobby.search = '  zED '
    expect(lobby.visible.map((r) => r.name)).toEqual(['Free'])
    lobby.search = ''
    lobby.hideLocked = true
    expect(lobby.visible.map((r) => r.name)).toEqual(['Playing full'])
  })

  it('lists each map of the rooms once, in order of first appearance, under its last name', async () => {
    const { lobby } = await connected()
    listed = [
      { id: 'a', label: label('A', { players: 3, map: 'a'.repeat(64), map_name: 'Old name' }) },
      { id: 'b', label: label('B', { players: 2, map: 'b'.repeat(64), map_name: 'Bay' }) },
      { id: 'c', label: label('C', { players: 1, map: 'a'.repeat(64), map_name: 'New name' }) },
    ]
    await lobby.refresh()
    expect(lobby.maps).toEqual([
      { sha: 'a'.repeat(64), name: 'New name' },
      { sha: 'b'.repeat(64), name: 'Bay' },
    ])
  })

  it('keeps the filters in local storage and reads what it cannot use as the defaults', async () => {
    localStorage.setItem('qelm.lobby.filters', JSON.stringify({ mode: 'custom', state: 'bogus', hideFull: 'yes', hideLocked: true }))
    const lobby = useLobbyStore()
    expect([lobby.mode, lobby.state, lobby.hideFull, lobby.hideLocked]).toEqual(['custom', 'all', false, true])
    lobby.state = 'open'
    await pass(0)
    expect(JSON.parse(localStorage.getItem('qelm.lobby.filters')!)).toEqual({ mode: 'custom', state: 'open', hideFull: false, hideLocked: true })
    setActivePinia(createPinia())
    localStorage.setItem('qelm.lobby.filters', '{not json')
    const fresh = useLobbyStore()
    expect([fresh.mode, fresh.state, fresh.hideFull, fresh.hideLocked]).toEqual(['all', 'all', false, false])
  })
})

describe('the lobby chat', () => {
  const message = (n: number, channel = '2...lobby.global') => ({
    channel_id: channel,
    message_id: `m${n}`,
    sender_id: 'u2',
    username: 'Boris',
    create_time: new Date(Date.UTC(2026, 0, 1, 12, 0, n)).toISOString(),
    content: n % 2 ? JSON.stringify({ text: `line ${n}` }) : { text: `line ${n}` },
  })

  it('keeps the newest 200 lines of the joined channel only', async () => {
    const { lobby } = await connected()
    await lobby.joinChat()
    socket().onchannelmessage(message(0, '2...elsewhere') as never)
    for (let n = 1; n <= 201; n++) socket().onchannelmessage(message(n) as never)
    expect(lobby.chat.length).toBe(200)
    expect(lobby.chat[0]).toEqual({ id: 'm2', at: Date.UTC(2026, 0, 1, 12, 0, 2), userId: 'u2', name: 'Boris', text: 'line 2' })
    expect(lobby.chat.at(-1)!.text).toBe('line 201')
  })

  it('joins before the first message and writes the text as content', async () => {
    const { lobby } = await connected()
    await lobby.sendChat('hello')
    expect(socket().joins.map((j) => j.target)).toEqual(['lobby.global'])
    expect(socket().writes).toEqual([{ channelId: '2...lobby.global', content: { text: 'hello' } }])
    await lobby.leaveChat()
    expect([socket().leaves, lobby.channel]).toEqual([['2...lobby.global'], null])
  })
})
