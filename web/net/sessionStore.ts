// The `session` store: who is signed in, the stored session and its refresh, the one realtime
// socket per user across this user's windows, reconnection and the choice of server node.
import { defineStore } from 'pinia'
import { computed, onScopeDispose, ref, shallowRef } from 'vue'
import type { Client, Session, Socket } from '@heroiclabs/nakama-js'
import { gameClient, launcherProtocol } from './endpoint'
import { codeError, onUnauthorized, toErrorCode } from './errors'
import {
  clearSessionRecord,
  closeQuietly,
  createGameSocket,
  ensureFreshSession,
  isFinalRefusal,
  readSessionRecord,
  recordUserId,
  writeSessionRecord,
} from './records'
import { reconnectDelay } from './reconnect'
import { randomTabId, randomUuid } from './ids'
import { restApi } from './rest'
import type { ServerConfig } from './serverConfig'
import { useNodeMembers } from './sessionNodes'
import { openTabsChannel, type TabMessage } from './tabs'
import { readText, storageKeys, writeText } from './webStorage'

export { launcherProtocol } from './endpoint'
export type { ServerConfig } from './serverConfig'

export type SessionStatus = 'offline' | 'connecting' | 'reconnecting' | 'online' | 'replaced'

export type Account = Awaited<ReturnType<Client['getAccount']>>

export type SessionEvent = 'matchdata' | 'channelmessage' | 'notification' | 'matchmakermatched' | 'statuspresence' | 'streamdata' | 'connected'

/** The server's notification that another socket of this user took over. */
export const sessionReplacedCode = -7

type Handler = (message: unknown) => void

function closeReason(event: unknown): string {
  const reason = (event as { reason?: unknown } | null)?.reason
  return typeof reason === 'string' ? reason : ''
}

async function authFailure(error: unknown): Promise<Error> {
  return codeError(await toErrorCode(error, 'auth'))
}

export const useSessionStore = defineStore('session', () => {
  const session = shallowRef<Session | null>(null)
  const account = ref<Account | null>(null)
  const remember = ref(true)
  const socket = shallowRef<Socket | null>(null)
  const status = ref<SessionStatus>('offline')
  const config = ref<ServerConfig | null>(null)
  const identityChanged = ref(false)

  const signedIn = computed(() => session.value !== null)
  const userId = computed(() => session.value?.user_id ?? '')
  const username = computed(() => account.value?.user?.username || session.value?.username || '')
  const isGuest = computed(() => {
    const a = account.value
    return a !== null && !a.email && !a.custom_id && (a.devices?.length ?? 0) > 0
  })
  const outdated = computed(() => (config.value?.min_launcher ?? 0) > launcherProtocol)

  const tabId = randomTabId()
  let attempt = 0
  let reconnectTimer: ReturnType<typeof setTimeout> | undefined
  let stopped = false
  /** The socket last made the one being connected: only its callbacks change the store. */
  let connecting: Socket | null = null
  let connectedAt = 0
  /** The socket whose handshake with the service is in flight. */
  let handshaking: Socket | null = null
  const replacedSockets = new WeakSet<Socket>()
  /** Sockets that have scheduled their reconnect: the library reports a failed connect both by
   * the rejection and by a later close, and each socket may schedule only once. */
  const scheduledBy = new WeakSet<Socket>()
  const listeners = new Map<SessionEvent, Set<Handler>>()

  function emit(event: SessionEvent, message: unknown): void {
    for (const handler of listeners.get(event) ?? []) {
      try {
        handler(message)
      } catch (error) {
        console.error(`session listener for ${event} failed`, error)
      }
    }
  }

  function on(event: SessionEvent, handler: Handler): () => void {
    let set = listeners.get(event)
    if (!set) listeners.set(event, (set = new Set()))
    set.add(handler)
    return () => set.delete(handler)
  }

  function cancelReconnect(): void {
    clearTimeout(reconnectTimer)
    reconnectTimer = undefined
  }

  /** Forgets the socket being connected and closes the connected one, without callbacks. */
  function dropSockets(): void {
    cancelReconnect()
    if (connecting) closeQuietly(connecting)
    if (socket.value && socket.value !== connecting) closeQuietly(socket.value)
    connecting = null
    socket.value = null
  }

  // ---- configuration

  let configRequest: Promise<ServerConfig | null> | null = null

  /** The server configuration, fetched once per page; a failed request is forgotten so that
   * the next call asks again. */
  function loadConfig(): Promise<ServerConfig | null> {
    if (config.value) return Promise.resolve(config.value)
    configRequest ??= restApi.config().then(
      (answer) => {
        config.value = answer
        return answer
      },
      () => {
        configRequest = null
        return null
      },
    )
    return configRequest
  }

  // ---- the session

  /** A session with a token valid for another minute; a refresh refused for good (revoked,
   * banned, deleted) signs out locally. */
  async function current(): Promise<Session> {
    const active = session.value
    if (!active) throw codeError('unauthorized')
    try {
      return await ensureFreshSession(active, remember.value)
    } catch (error) {
      if (isFinalRefusal(error) && session.value === active) await signOut(true)
      throw error
    }
  }

  async function adopt(fresh: Session, rememberIt: boolean): Promise<void> {
    dropSockets()
    attempt = 0
    session.value = fresh
    remember.value = rememberIt
    account.value = null
    writeSessionRecord(fresh, rememberIt)
    try {
      const fetched = await gameClient.getAccount(fresh)
      if (session.value === fresh) account.value = fetched
    } catch (error) {
      // A session the service refuses (signed out everywhere, banned, deleted) ends here; any
      // other failure is fetched again once the socket connects.
      if (isFinalRefusal(error)) {
        if (session.value === fresh) await signOut(true)
        throw error
      }
    }
    // Signed out, or signed in afresh, while the account was on its way: that one connects.
    if (session.value === fresh) void connect()
  }

  async function restore(): Promise<boolean> {
    await pickNode()
    const stored = readSessionRecord()
    if (!stored) return false
    try {
      await adopt(await ensureFreshSession(stored.session, stored.remember), stored.remember)
      return true
    } catch (error) {
      if (isFinalRefusal(error) || stored.session.isrefreshexpired(Date.now() / 1000)) {
        clearSessionRecord()
        session.value = null
        return false
      }
      // The service cannot be reached: stay signed in with the stored session, remembered as
      // it was, and keep trying.
      session.value = stored.session
      remember.value = stored.remember
      scheduleReconnect()
      return true
    }
  }

  async function signIn(email: string, password: string, rememberIt: boolean): Promise<void> {
    const fresh = await gameClient.authenticateEmail(email.trim(), password, false).catch(async (e: unknown) => {
      throw await authFailure(e)
    })
    await adopt(fresh, rememberIt)
  }

  async function register(email: string, name: string, password: string): Promise<void> {
    const fresh = await gameClient.authenticateEmail(email.trim(), password, true, name.trim()).catch(async (e: unknown) => {
      throw await authFailure(e)
    })
    // The service signs an address that has an account, given its password, into that account
    // instead of making a new one: the address is taken, and that session is not kept.
    if (!fresh.created) {
      gameClient.sessionLogout(fresh, fresh.token, fresh.refresh_token).catch(() => undefined)
      throw codeError('email_taken')
    }
    await adopt(fresh, true)
  }

  function deviceId(): string {
    const stored = readText('local', storageKeys.device)
    if (stored) return stored
    const made = randomUuid()
    writeText('local', storageKeys.device, made)
    return made
  }

  async function guest(): Promise<void> {
    const fresh = await gameClient.authenticateDevice(deviceId(), true).catch(async (e: unknown) => {
      throw await authFailure(e)
    })
    await adopt(fresh, true)
  }

  async function exchangeCode(code: string, mode: 'login' | 'link'): Promise<void> {
    if (mode === 'link') {
      await gameClient.linkCustom(await current(), { id: code })
      await refreshAccount()
      return
    }
    const fresh = await gameClient.authenticateCustom(code, true).catch(async (e: unknown) => {
      throw await authFailure(e)
    })
    await adopt(fresh, true)
  }

  async function googleSignIn(credential: string): Promise<void> {
    const fresh = await gameClient.authenticateGoogle(credential, true).catch(async (e: unknown) => {
      throw await authFailure(e)
    })
    await adopt(fresh, true)
  }

  async function refreshAccount(): Promise<void> {
    account.value = await gameClient.getAccount(await current())
  }

  async function signOut(local = false): Promise<void> {
    stopped = true
    dropSockets()
    const old = session.value
    if (!local && old) {
      try {
        await gameClient.sessionLogout(old, old.token, old.refresh_token)
      } catch {
        // the tokens expire on their own
      }
    }
    clearSessionRecord()
    session.value = null
    account.value = null
    status.value = 'offline'
    attempt = 0
  }

  // A call outside sign-in refused with 401: the session was revoked elsewhere.
  onUnauthorized(() => {
    if (session.value) void signOut(true)
  })

  // ---- the realtime connection

  /** Only the socket being connected (or connected) speaks; a superseded one is ignored. */
  function forward(sock: Socket): void {
    const fromCurrent = (event: SessionEvent) => (m: unknown) => {
      if (connecting === sock) emit(event, m)
    }
    sock.onmatchdata = fromCurrent('matchdata')
    sock.onchannelmessage = fromCurrent('channelmessage')
    sock.onmatchmakermatched = fromCurrent('matchmakermatched')
    sock.onstatuspresence = fromCurrent('statuspresence')
    sock.onstreamdata = fromCurrent('streamdata')
    sock.onnotification = (n) => {
      if (connecting !== sock) return
      if (n.code === sessionReplacedCode) replacedSockets.add(sock)
      else emit('notification', n)
    }
    sock.ondisconnect = (event) => {
      if (connecting !== sock) return
      socket.value = null
      if (stopped) return
      if (replacedSockets.has(sock) || /server-side session disconnect/i.test(closeReason(event))) {
        connecting = null
        stopped = true
        cancelReconnect()
        status.value = 'replaced'
        return
      }
      scheduleReconnect(sock)
    }
  }

  async function connect(force = false): Promise<void> {
    if (!session.value) return
    stopped = false
    status.value = attempt > 0 ? 'reconnecting' : 'connecting'
    const sock = createGameSocket()
    connecting = sock
    if (!force && (await tabs.ask(tabId, userId.value))) {
      if (connecting === sock) {
        connecting = null
        stopped = true
        status.value = 'replaced'
      }
      return
    }
    if (connecting !== sock) return
    forward(sock)
    let fresh: Session
    try {
      fresh = await current()
      handshaking = sock
      await sock.connect(fresh, true)
    } catch {
      // A connect that timed out leaves its handshake pending: were it to complete later, the
      // service would take it for a newer socket of this user and close the live one.
      closeQuietly(sock)
      if (connecting === sock) await afterFailedConnect(sock)
      return
    } finally {
      if (handshaking === sock) handshaking = null
    }
    if (connecting !== sock) {
      closeQuietly(sock)
      return
    }
    socket.value = sock
    status.value = 'online'
    attempt = 0
    connectedAt = Date.now()
    tabs.post({ kind: 'take', tab: tabId, user: userId.value, at: connectedAt })
    void refreshNodes()
    if (!account.value) {
      gameClient.getAccount(fresh).then(
        (a) => {
          if (session.value === fresh) account.value ??= a
        },
        () => undefined,
      )
    }
    emit('connected', sock)
  }

  /** A refused socket upgrade does not say why: ask the service whether the session still
   * stands before trying again, and end a session it refuses. */
  async function afterFailedConnect(sock: Socket): Promise<void> {
    const active = session.value
    if (active && !active.isexpired(Date.now() / 1000)) {
      try {
        await gameClient.getAccount(active)
      } catch (error) {
        if (isFinalRefusal(error) && session.value === active) {
          await signOut(true)
          return
        }
      }
    }
    if (connecting === sock) scheduleReconnect(sock)
  }

  function scheduleReconnect(from?: Socket): void {
    if (!session.value || stopped) return
    if (from) {
      if (scheduledBy.has(from)) return
      scheduledBy.add(from)
    }
    status.value = 'reconnecting'
    cancelReconnect()
    const n = attempt++
    reconnectTimer = setTimeout(() => {
      reconnectTimer = undefined
      void attemptReconnect(n)
    }, reconnectDelay(n))
  }

  async function attemptReconnect(n: number): Promise<void> {
    const target = n >= 3 ? await failoverTarget() : null
    if (stopped || !session.value) return
    if (target) moveTo(target)
    await connect()
  }

  function takeOver(): Promise<void> {
    attempt = 0
    return connect(true)
  }

  async function requireSocket(): Promise<Socket> {
    if (socket.value) return socket.value
    if (status.value === 'replaced') throw codeError('session_replaced')
    await connect()
    if (!socket.value) throw codeError('network_error')
    return socket.value
  }

  function dropToReplaced(): void {
    cancelReconnect()
    stopped = true
    const sock = socket.value
    if (connecting) closeQuietly(connecting)
    if (sock && sock !== connecting) closeQuietly(sock)
    connecting = null
    socket.value = null
    attempt = 0
    status.value = 'replaced'
  }

  // ---- other windows of this user

  function onTabMessage(message: TabMessage): void {
    if (message.tab === tabId || !session.value || message.user !== userId.value) return
    if (message.kind === 'hello') {
      if (socket.value) tabs.post({ kind: 'held', tab: tabId, user: message.user })
    } else if (message.kind === 'held') {
      tabs.held()
    } else if (status.value !== 'replaced') {
      // Two windows that connect at nearly the same time both announce it. The service keeps
      // the later socket, so the later connection stays: a window whose handshake is still in
      // flight, or that connected after the sender, keeps its own and will announce it.
      if (handshaking !== null && handshaking === connecting) return
      const theirs = message.at ?? Number.POSITIVE_INFINITY
      const ours = socket.value ? connectedAt : Number.NEGATIVE_INFINITY
      if (ours > theirs || (ours === theirs && tabId > message.tab)) return
      dropToReplaced()
    }
  }

  const tabs = openTabsChannel(onTabMessage)

  function onStorage(event: StorageEvent): void {
    if (event.key !== storageKeys.session && event.key !== null) return
    if (!session.value) return
    const user = event.key === null ? '' : recordUserId(event.newValue)
    if (user !== userId.value) identityChanged.value = true
  }

  if (typeof window !== 'undefined') window.addEventListener('storage', onStorage)
  onScopeDispose(() => {
    if (typeof window !== 'undefined') window.removeEventListener('storage', onStorage)
    tabs.close()
    dropSockets()
    onUnauthorized(null)
  })

  // ---- server nodes

  const nodeMembers = useNodeMembers({
    loadConfig,
    connect,
    socket: () => socket.value,
    dropSockets: () => {
      dropSockets()
      attempt = 0
    },
  })
  const { node, nodes, relays, switchAsk, pickNode, refreshNodes, relayLatency, confirmSwitch, switchNode, chooseNode, leaveDrainingNode, moveTo, failoverTarget } =
    nodeMembers

  return {
    session,
    account,
    remember,
    socket,
    status,
    config,
    identityChanged,
    signedIn,
    userId,
    username,
    isGuest,
    outdated,
    node,
    nodes,
    relays,
    switchAsk,
    restore,
    loadConfig,
    signIn,
    register,
    guest,
    exchangeCode,
    googleSignIn,
    refreshAccount,
    signOut,
    current,
    requireSocket,
    connect,
    takeOver,
    on,
    pickNode,
    refreshNodes,
    relayLatency,
    confirmSwitch,
    switchNode,
    chooseNode,
    leaveDrainingNode,
  }
})

export { nodeOfMatch } from './nodes'
