// The `lobby` store: the list of open rooms (fetched from the service and kept current by a live
// stream), the node's statistics with its announcement, the lobby filters and the lobby chat.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef, toRefs, watch as watchValue } from 'vue'
import type { Session, StreamData } from '@heroiclabs/nakama-js'
import { gameClient } from '../../net/endpoint'
import { httpStatusOf } from '../../net/errors'
import { restApi } from '../../net/rest'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { usePrefs } from '../../shared/storage'
import { useLobbyChat } from './lobbyChat'
import { lobbyFiltersFrom, lobbyFiltersKey } from './lobbyFilters'
import { compareRooms, labelQuery, parseRoomLabel, roomMatchesFilters, isRoomFull, withRoomInOrder, type RoomLabel, type RoomQuery } from './roomLabel'
import { serverStatsFrom, type ServerStats } from './serverStats'

/** The live room stream: its mode and label. */
export const lobbyStreamMode = 100
export const lobbyStreamLabel = 'lobby.rooms'
/** The most rooms one refresh asks for, and for the match-listing fallback. */
export const lobbyRoomLimit = 500
export const matchListLimit = 100

/** One change of a room on the live stream. */
interface RoomUpdate {
  id: string
  label: string
  closed: boolean
}

function updateOf(message: unknown): RoomUpdate | null {
  const data = message as Partial<StreamData> | null
  if (data?.stream?.mode !== lobbyStreamMode || data.stream.label !== lobbyStreamLabel) return null
  let parsed: unknown
  try {
    parsed = JSON.parse(String(data.data))
  } catch {
    return null
  }
  if (typeof parsed !== 'object' || parsed === null) return null
  const record = parsed as Record<string, unknown>
  if (typeof record.id !== 'string' || record.id === '') return null
  return { id: record.id, label: typeof record.label === 'string' ? record.label : '', closed: record.closed === true }
}

const sorted = (list: RoomLabel[]): RoomLabel[] => [...list].sort(compareRooms)

export const useLobbyStore = defineStore('lobby', () => {
  const session = useSessionStore()
  const filters = usePrefs(lobbyFiltersKey, lobbyFiltersFrom).value
  const { mode, state, hideFull, hideLocked } = toRefs(filters)

  const stats = ref<ServerStats>({})
  const rooms = shallowRef<RoomLabel[]>([])
  const loading = ref(false)
  const loaded = ref(false)
  const error = ref('')
  const map = ref('')
  const search = ref('')
  const build = ref('')
  const watching = ref(false)

  let watchWanted = false
  /** Stream updates that arrive while a refresh runs; null when none runs. */
  let buffered: RoomUpdate[] | null = null

  const query = (): RoomQuery => ({ build: build.value, mode: mode.value, state: state.value, map: map.value })

  const visible = computed(() => {
    const needle = search.value.trim().toLowerCase()
    return rooms.value.filter(
      (room) =>
        (needle === '' || [room.name, room.map_name, room.host].some((field) => field.toLowerCase().includes(needle))) &&
        !(hideFull.value && room.phase === 'open' && isRoomFull(room)) &&
        !(hideLocked.value && room.locked),
    )
  })

  const maps = computed(() => {
    const names = new Map<string, string>()
    for (const room of rooms.value) names.set(room.map, room.map_name)
    return [...names].map(([sha, name]) => ({ sha, name }))
  })

  // ---- statistics

  async function loadStats(): Promise<void> {
    try {
      stats.value = serverStatsFrom(await restApi.stats())
    } catch {
      // the last answer stays
    }
  }

  // ---- the room list

  async function listRooms(s: Session): Promise<RoomLabel[]> {
    const q = query()
    try {
      const answer = await rpcApi.lobbyRooms(s, {
        build: q.build,
        mode: q.mode === 'all' ? '' : q.mode,
        state: q.state === 'all' ? '' : q.state,
        map: q.map,
        limit: lobbyRoomLimit,
      })
      // The rooms are those of each entry that parses: one bad entry costs only itself.
      const entries: unknown[] = Array.isArray(answer?.rooms) ? answer.rooms : []
      return entries.flatMap((entry) => {
        const record = typeof entry === 'object' && entry !== null ? (entry as Record<string, unknown>) : {}
        if (typeof record.id !== 'string' || record.id === '') return []
        return parseRoomLabel(record.id, typeof record.label === 'string' ? record.label : '', 0) ?? []
      })
    } catch (failure) {
      // Only a server without the procedure falls back to the plain match listing.
      if (httpStatusOf(failure) !== 404) throw failure
    }
    const listed = await gameClient.listMatches(s, matchListLimit, true, undefined, 0, 100, labelQuery(q) || undefined)
    return (listed.matches ?? []).flatMap((match) => (match.match_id ? (parseRoomLabel(match.match_id, match.label ?? '', match.size ?? 0) ?? []) : []))
  }

  // The list stays in room order, so an update only places its room (a busy stream brings many
  // updates a second to lists of hundreds of rooms).
  function applyRoomUpdate(update: RoomUpdate): void {
    const others = rooms.value.filter((room) => room.id !== update.id)
    const label = update.closed ? null : parseRoomLabel(update.id, update.label, 0)
    rooms.value = label && roomMatchesFilters(label, query()) ? withRoomInOrder(others, label) : others
  }

  async function refreshOnce(): Promise<void> {
    loading.value = true
    buffered = []
    const user = session.userId
    // A list asked for by a user who has gone since concerns nobody here.
    const sameUser = () => session.userId === user
    try {
      const listed = await listRooms(await session.current())
      if (sameUser()) {
        rooms.value = sorted(listed)
        error.value = ''
      }
    } catch {
      if (sameUser()) error.value = 'rooms_unavailable'
    } finally {
      // The stream's updates of the meantime apply to the list that stands, new or kept.
      if (sameUser()) for (const update of buffered ?? []) applyRoomUpdate(update)
      buffered = null
      loading.value = false
      if (sameUser()) loaded.value = true
    }
  }

  let inFlight: Promise<void> | null = null
  let again = false

  /** Reloads the list; a call while one runs makes it run once more afterwards, so the list
   * always reflects the filters of the last call. */
  function refresh(): Promise<void> {
    if (!session.signedIn) return Promise.resolve()
    if (inFlight) {
      again = true
      return inFlight
    }
    inFlight = (async () => {
      do {
        again = false
        await refreshOnce()
      } while (again && session.signedIn)
    })().finally(() => {
      inFlight = null
    })
    return inFlight
  }

  // ---- the live stream

  function onStreamData(message: unknown): void {
    const update = updateOf(message)
    if (!update) return
    if (buffered) buffered.push(update)
    else applyRoomUpdate(update)
  }

  async function watch(): Promise<void> {
    watchWanted = true
    const socket = session.socket
    try {
      if (!socket) throw new Error('network_error')
      await socket.rpc('lobby.watch', JSON.stringify({ watch: true }))
      // The stream lives with its socket: a newer socket's own watch decides.
      if (session.socket !== socket) return
      if (!watchWanted) {
        // The page left while the watch was on its way: stop what it turned on.
        await socket.rpc('lobby.watch', JSON.stringify({ watch: false })).catch(() => undefined)
        return
      }
      watching.value = true
    } catch {
      if (session.socket === socket) watching.value = false
    }
  }

  async function unwatch(): Promise<void> {
    watchWanted = false
    const socket = session.socket
    if (watching.value && socket) await socket.rpc('lobby.watch', JSON.stringify({ watch: false })).catch(() => undefined)
    watching.value = false
  }

  // ---- the lobby chat

  const lobbyChat = useLobbyChat({ socket: () => session.requireSocket(), currentSocket: () => session.socket })
  const { chat, channel, joinChat, sendChat, leaveChat } = lobbyChat

  // ---- the session's events

  session.on('streamdata', onStreamData)
  session.on('channelmessage', (message) => lobbyChat.onChannelMessage(message as Parameters<typeof lobbyChat.onChannelMessage>[0]))
  session.on('connected', () => {
    lobbyChat.onConnected()
    if (watchWanted) void watch().then(refresh)
  })

  // The stream ends with its socket.
  watchValue(
    () => session.socket,
    (socket) => {
      if (!socket) watching.value = false
    },
  )

  // Another user signed in on this page: nothing of the previous one carries over.
  watchValue(
    () => session.userId,
    () => {
      rooms.value = []
      loaded.value = false
      error.value = ''
      lobbyChat.reset()
    },
  )

  return {
    stats,
    rooms,
    loading,
    loaded,
    error,
    mode,
    state,
    hideFull,
    hideLocked,
    map,
    search,
    build,
    chat,
    channel,
    watching,
    visible,
    maps,
    loadStats,
    refresh,
    watch,
    unwatch,
    joinChat,
    sendChat,
    leaveChat,
  }
})
