// The `room` store: the page's one joined room. Nothing in the room changes here until a `State`
// from the server says so; requests are acknowledged by a newer state, refused by an `Error`, or
// time out and ask for a fresh state.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef, watch } from 'vue'
import type { MatchData } from '@heroiclabs/nakama-js'
import { useLastGameStore } from '../../account/replays/lastGameStore'
import { useGameStore } from '../../game/gameStore'
import { t } from '../../shared/locales'
import { codeError, toErrorCode } from '../../net/errors'
import { nodeOfMatch } from '../../net/nodes'
import { useSessionStore } from '../../net/sessionStore'
import { readText, removeKey, writeText } from '../../net/webStorage'
import { useAttentionStore } from '../../shared/attentionStore'
import { PendingRequests } from './pendingRequests'
import {
  decodeRoomData,
  encodeRoomData,
  OpCode,
  roomChatLimit,
  roomRejoinDelay,
  roomRejoinTries,
  roomRequestTimeout,
  roomRetryCodes,
  roomStartTimeout,
  type GameEnded,
  type RoomChatLine,
  type RoomState,
  type SlotField,
  type SlotKind,
} from './protocol'
import { startBlockers } from './startBlockers'
import { useMapReport } from './mapReport'
import { readGameEnded, readRoomChatLine, readRoomState } from './roomReaders'

/** Session storage: the room of the last successful join, `{id}`. */
export const roomStorageKey = 'qelm.room'

const isCode = (message: string): boolean => /^[a-z_]+$/.test(message)
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export const useRoomStore = defineStore('room', () => {
  const session = useSessionStore()
  const game = useGameStore()

  const roomId = ref('')
  const room = shallowRef<RoomState | null>(null)
  const chat = shallowRef<RoomChatLine[]>([])
  const joining = ref(false)
  const phaseSince = ref(0)
  const lastError = ref('')
  const rejected = ref<string[]>([])
  const closed = ref('')
  const ended = shallowRef<GameEnded | null>(null)

  let password = ''
  /** The password a re-join goes out with: that of the room's first join from the moment that
   * join goes out (a reconnect may overtake it before it answers), then the entered one. */
  let rejoinPassword = ''
  const startedGames = new Set<string>()
  const pending = new PendingRequests()
  /** Raised by every join and every leave: the answer of a join that is no longer the newest
   * changes nothing. */
  let joinSerial = 0
  let newestJoin: { id: string; serial: number; done: Promise<void> } | null = null
  /** Raised by every reconnect: an older re-join loop stops at its next step. */
  let rejoinSerial = 0

  // ---- derived members

  const me = computed(() => room.value?.slots.findIndex((s) => s.kind === 'human' && s.user_id === session.userId) ?? -1)
  const spectators = computed(() => room.value?.members.filter((m) => m.spectator) ?? [])
  const isSpectator = computed(() => spectators.value.some((m) => m.user_id === session.userId))
  const isHost = computed(() => room.value !== null && room.value.host_id === session.userId)
  const ready = computed(() => room.value !== null && room.value.ready[session.userId]?.revision === room.value.revision)

  const mapReport = useMapReport({
    digest: () => (roomId.value ? (room.value?.map?.sha256 ?? '') : ''),
    ensureMap: (digest) => game.ensureMap(digest),
    send: (digest, status) => sendRoomOp(OpCode.MapStatus, { sha256: digest, status }),
  })
  const { mapInstalled, mapChecking } = mapReport

  const blockers = computed(() => (room.value ? startBlockers(room.value, game.build, mapInstalled.value) : []))
  const memberName = (userId: string): string => room.value?.members.find((m) => m.user_id === userId)?.name ?? ''
  const enteredPassword = (): string => password

  watch(
    () => room.value?.phase,
    () => {
      phaseSince.value = Date.now()
    },
  )

  // ---- storage

  function remembered(): { id: string } | null {
    const text = readText('session', roomStorageKey)
    if (!text) return null
    try {
      const parsed: unknown = JSON.parse(text)
      return typeof parsed === 'object' && parsed !== null && typeof (parsed as { id?: unknown }).id === 'string' ? (parsed as { id: string }) : null
    } catch {
      return null
    }
  }

  function forget(): void {
    roomId.value = ''
    removeKey('session', roomStorageKey)
    // Requests of a room that is gone are answered by nobody: no toast, no Sync.
    pending.dropAll()
  }

  function reset(): void {
    room.value = null
    chat.value = []
    closed.value = ''
    rejected.value = []
    ended.value = null
    lastError.value = ''
  }

  // ---- sending

  async function sendRoomOp(op: number, payload: object = {}): Promise<void> {
    const socket = await session.requireSocket()
    await socket.sendMatchState(roomId.value, op, encodeRoomData(payload))
  }

  function roomRequest(op: number, payload: object, test: (state: RoomState) => boolean, timeoutMs = roomRequestTimeout): Promise<void> {
    const base = room.value?.seq ?? 0
    const { record, promise } = pending.add(op, base, test, timeoutMs, () => {
      sendRoomOp(OpCode.Sync).catch(() => undefined)
    })
    sendRoomOp(op, payload).catch((error: unknown) => {
      const message = error instanceof Error ? error.message : ''
      record.reject(isCode(message) ? message : 'network_error')
    })
    return promise
  }

  // ---- joining and leaving

  async function join(id: string, pass = ''): Promise<void> {
    const node = nodeOfMatch(id)
    if (node && session.node && node !== session.node && session.nodes.some((entry) => entry.name === node)) {
      if (!session.config?.linked && !(await session.confirmSwitch(node))) throw codeError('node_switch_declined')
      if (roomId.value) await leave()
      try {
        await session.switchNode(node)
      } catch (error) {
        throw codeError(await toErrorCode(error))
      }
    }
    if (roomId.value && roomId.value !== id) await leave()
    const serial = ++joinSerial
    const done = joinMatch(id, pass, serial)
    newestJoin = { id, serial, done }
    return done
  }

  /** The outcome for a join that something newer overtook: that of the newest join, when it is
   * for the same room; else its own, without touching the store. */
  function overtaken(id: string, serial: number, failure: Error | null): Promise<void> {
    if (newestJoin && newestJoin.id === id && newestJoin.serial !== serial) return newestJoin.done
    return failure ? Promise.reject(failure) : Promise.resolve()
  }

  async function joinMatch(id: string, pass: string, serial: number): Promise<void> {
    const newest = () => serial === joinSerial
    joining.value = true
    lastError.value = ''
    try {
      let socket
      try {
        socket = await session.requireSocket()
      } catch (error) {
        const failure = codeError(await toErrorCode(error))
        if (!newest()) return await overtaken(id, serial, failure)
        throw failure
      }
      if (!newest()) return await overtaken(id, serial, null)
      const rejoin = roomId.value === id
      if (!rejoin) {
        room.value = null
        pending.dropAll()
      }
      roomId.value = id
      if (!rejoin) rejoinPassword = pass
      try {
        await socket.joinMatch(id, undefined, { build: game.build, password: pass })
      } catch (error) {
        const code = await toErrorCode(error)
        if (!newest()) return await overtaken(id, serial, codeError(code))
        // The service still holds the member that a re-join comes back for.
        if (!(rejoin && code === 'already_joined')) {
          if (!rejoin && roomId.value === id) roomId.value = ''
          throw codeError(code)
        }
      }
      if (!newest()) return await overtaken(id, serial, null)
      password = rejoinPassword = pass
      closed.value = ''
      writeText('session', roomStorageKey, JSON.stringify({ id }))
      void reportRelayLatency()
      mapReport.again()
    } finally {
      if (newest()) joining.value = false
    }
  }

  async function leave(): Promise<void> {
    const id = roomId.value
    if (!id) return
    abandonJoins()
    try {
      await sendRoomOp(OpCode.Leave)
      await session.socket?.leaveMatch(id)
    } catch {
      // the server drops the member when the socket goes
    }
    closed.value = 'left'
    forget()
    room.value = null
    chat.value = []
  }

  async function reportRelayLatency(): Promise<void> {
    if (session.relays.length === 0) return
    try {
      const latency = await session.relayLatency()
      if (latency.size > 0) await sendRoomOp(OpCode.RelayLatency, { latency: Object.fromEntries(latency) })
    } catch {
      // the server does without
    }
  }

  /** Answers of joins and re-joins under way change nothing any more, so none is under way. */
  function abandonJoins(): void {
    joinSerial++
    rejoinSerial++
    joining.value = false
  }

  function closeAs(reason: string): void {
    abandonJoins()
    closed.value = reason
    forget()
  }

  /** One re-join loop per reconnect; a newer one supersedes it. */
  async function rejoinRoom(id: string, tries: number, serial: number): Promise<void> {
    const stillWanted = () => serial === rejoinSerial && roomId.value === id && !closed.value
    try {
      await join(id, rejoinPassword)
    } catch (error) {
      if (!stillWanted()) return
      const code = error instanceof Error ? error.message : ''
      if (!roomRetryCodes.includes(code) || tries <= 1) {
        closeAs('server_shutdown')
        return
      }
      await sleep(roomRejoinDelay)
      if (stillWanted()) await rejoinRoom(id, tries - 1, serial)
    }
  }

  function onConnected(): void {
    const serial = ++rejoinSerial
    const id = roomId.value
    if (!id || closed.value) return
    const node = nodeOfMatch(id)
    if (node && node !== session.node) {
      closeAs('server_shutdown')
      return
    }
    void rejoinRoom(id, roomRejoinTries, serial)
  }

  // ---- incoming

  function startRoomGame(gameId: string): void {
    startedGames.add(gameId)
    useAttentionStore().alert(t('room.gameStarting'), room.value?.name ?? '', true)
    useLastGameStore().started(gameId)
    void game.launch(gameId)
  }

  function acceptState(state: RoomState): void {
    if (room.value && state.seq < room.value.seq) return
    if (Array.isArray(state.chat)) chat.value = state.chat
    room.value = state
    pending.accept(state)
    if (state.phase === 'connecting' && state.game_id && !startedGames.has(state.game_id) && !game.needsReload) startRoomGame(state.game_id)
  }

  function handleRoomData(message: unknown): void {
    const data = message as MatchData
    if (!roomId.value || data.match_id !== roomId.value) return
    let payload: Record<string, unknown>
    try {
      payload = decodeRoomData(data.data)
    } catch {
      return
    }
    switch (Number(data.op_code)) {
      case OpCode.State: {
        const state = readRoomState(payload)
        if (state) acceptState(state)
        break
      }
      case OpCode.ChatMessage: {
        const line = readRoomChatLine(payload)
        if (!line) break
        const lines = [...chat.value, line]
        chat.value = lines.length > roomChatLimit ? lines.slice(lines.length - roomChatLimit) : lines
        break
      }
      case OpCode.StartRejected:
        rejected.value = Array.isArray(payload.reasons) ? payload.reasons.filter((r): r is string => typeof r === 'string') : []
        pending.rejectFirst(OpCode.Start, 'start_rejected')
        break
      case OpCode.GameStarted:
        rejected.value = []
        pending.resolveAll(OpCode.Start)
        ended.value = null
        startRoomGame(String(payload.game_id ?? ''))
        break
      case OpCode.GameEnded:
        ended.value = readGameEnded(payload)
        if (payload.status === 'finished') void game.gameOver(String(payload.game_id ?? ''))
        break
      case OpCode.Error: {
        const code = typeof payload.code === 'string' && payload.code ? payload.code : 'request_failed'
        if (!pending.rejectFirst(Number(payload.op), code)) lastError.value = code
        break
      }
      case OpCode.Kicked:
        closeAs('kicked')
        break
      case OpCode.RoomClosed:
        closeAs(typeof payload.reason === 'string' && payload.reason ? payload.reason : 'empty')
        break
    }
  }

  session.on('matchdata', handleRoomData)
  session.on('connected', onConnected)

  // The session ended (signed out, revoked, refused refresh) or another user signed in: nothing
  // of the previous user's room is shown, joined again or re-joined with its password. Synchronous,
  // so that the next user's first "connected" finds no room. The page's first sign-in (a reload
  // into the room) keeps the remembered room.
  watch(
    () => session.userId,
    (_user, previous) => {
      if (!previous) return
      abandonJoins()
      password = rejoinPassword = ''
      forget()
      reset()
    },
    { flush: 'sync' },
  )

  // ---- requests

  const myMember = (state: RoomState) => state.members.find((m) => m.user_id === session.userId)

  function setSlot(seat: number, fields: Partial<Record<SlotField, number>>): Promise<void> {
    return roomRequest(OpCode.Slot, { slot: seat, ...fields }, () => true)
  }

  function configureSlot(seat: number, kind: Exclude<SlotKind, 'human'>, difficulty = 1): Promise<void> {
    return roomRequest(OpCode.SlotConfig, { slot: seat, kind, difficulty }, (s) => s.slots[seat]?.kind === kind)
  }

  function takeSlot(seat: number): Promise<void> {
    return roomRequest(OpCode.TakeSlot, { slot: seat }, (s) => s.slots[seat]?.user_id === session.userId)
  }

  function spectate(): Promise<void> {
    return roomRequest(OpCode.Spectate, {}, (s) => myMember(s)?.spectator === true)
  }

  function setReady(value: boolean): Promise<void> {
    if (value && game.needsReload) return Promise.reject(codeError('reload_required'))
    const payload = { ready: value, revision: room.value?.revision ?? 0, build: game.build, map_sha256: room.value?.map?.sha256 ?? '' }
    return roomRequest(OpCode.Ready, payload, (s) => (s.ready[session.userId]?.revision === s.revision) === value)
  }

  function settings(fields: Record<string, unknown>): Promise<void> {
    return roomRequest(OpCode.Settings, { base_revision: room.value?.revision ?? 0, ...fields }, () => true)
  }

  function kick(userId: string): Promise<void> {
    return roomRequest(OpCode.Kick, { user_id: userId }, (s) => !s.members.some((m) => m.user_id === userId))
  }

  function transferHost(userId: string): Promise<void> {
    return roomRequest(OpCode.TransferHost, { user_id: userId }, (s) => s.host_id === userId)
  }

  function start(): Promise<void> {
    if (!game.resources.ready) return Promise.reject(codeError(game.resources.reason || 'no_resources'))
    if (game.needsReload) return Promise.reject(codeError('reload_required'))
    const payload = { build: game.build, map_sha256: mapInstalled.value ? (room.value?.map?.sha256 ?? '') : '' }
    return roomRequest(OpCode.Start, payload, (s) => s.phase !== 'open', roomStartTimeout)
  }

  function sendChat(text: string): Promise<void> {
    return sendRoomOp(OpCode.Chat, { text })
  }

  function sync(): Promise<void> {
    return sendRoomOp(OpCode.Sync)
  }

  return {
    roomId,
    room,
    chat,
    joining,
    phaseSince,
    lastError,
    rejected,
    closed,
    mapInstalled,
    mapChecking,
    ended,
    me,
    spectators,
    isSpectator,
    isHost,
    ready,
    blockers,
    memberName,
    enteredPassword,
    join,
    leave,
    reset,
    remembered,
    forget,
    setSlot,
    configureSlot,
    takeSlot,
    spectate,
    setReady,
    settings,
    kick,
    transferHost,
    start,
    sendChat,
    sync,
  }
})
