// The `social` store: friends and requests, blocking, the presence of mutual friends, room
// invitations, direct conversations and the reactions to the service's notifications.
import { defineStore } from 'pinia'
import { computed, ref, watch } from 'vue'
import type { Notification, Session } from '@heroiclabs/nakama-js'
import { t } from '../../shared/locales'
import { gameClient } from '../../net/endpoint'
import { codeError } from '../../net/errors'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { useAttentionStore } from '../../shared/attentionStore'
import { useDirectChats } from './directChats'
import { usePresenceMembers, type PresenceEvent } from './presenceMembers'
import {
  FriendState,
  NotificationCode,
  presenceStatusText,
  readContent,
  relationOf,
  textField,
  type FriendRecord,
  type InviteEntry,
  type PresenceStatus,
  type Relation,
} from './socialTypes'
import { readFriends } from './socialReaders'
import { isolate } from '../../shared/isolate'

/** The friends listing holds at most this many entries. */
export const friendsLimit = 500

export const useSocialStore = defineStore('social', () => {
  const session = useSessionStore()
  const toast = useToastStore()
  const attention = useAttentionStore()

  const friends = ref<FriendRecord[]>([])
  const invites = ref<InviteEntry[]>([])
  let unnamedInvites = 0
  /** Names learned from messages and notifications, by user id. */
  const learnedNames = ref<Record<string, string>>({})
  let linked = false

  const withState = (state: number) => computed(() => friends.value.filter((f) => f.state === state))
  const mutual = withState(FriendState.mutual)
  const incoming = withState(FriendState.received)
  const outgoing = withState(FriendState.sent)
  const blocked = withState(FriendState.blocked)
  const blockedIds = computed(() => new Set(blocked.value.map((f) => f.user?.id ?? '')))

  function currentSession(): Promise<Session> | null {
    return session.signedIn ? session.current() : null
  }

  function requireSession(): Promise<Session> {
    return session.current()
  }

  const presenceMembers = usePresenceMembers({
    mutualIds: () => mutual.value.map((f) => f.user?.id ?? '').filter(Boolean),
    linked: () => linked,
    knownNodes: () => new Set([...session.nodes.map((n) => n.name), session.node].filter(Boolean)),
    session: currentSession,
  })
  const { presence, rooms } = presenceMembers

  function nameOf(userId: string): string {
    const friend = friends.value.find((f) => f.user?.id === userId)
    return friend?.user?.username || learnedNames.value[userId] || ''
  }

  function learn(userId: string, name: string): void {
    if (userId && name) learnedNames.value[userId] = name
  }

  const chats = useDirectChats({
    myId: () => session.userId,
    session: requireSession,
    socket: () => session.requireSocket(),
    isBlocked: (id) => blockedIds.value.has(id),
    learn,
    announce(from, text) {
      toast.show(t('friends.newMessage', { from: isolate(from), text: isolate(text) }))
      attention.alert(t('friends.newMessageFrom', { from: isolate(from) }), text)
    },
  })
  const { directs, unread, activeChat } = chats

  const friendRooms = computed(() => {
    const byRoom: Record<string, string[]> = {}
    for (const friend of mutual.value) {
      const id = friend.user?.id ?? ''
      const room = rooms.value[id]
      if (room) (byRoom[room] ??= []).push(friend.user?.username ?? '')
    }
    return byRoom
  })
  /** The conversations a rail row opens: those of mutual friends. The messages of anybody else
   * (a blocked sender, a player who is no friend or not yet one) cannot be read here, so they are
   * not counted; a sender who becomes a friend brings their count along. */
  const mutualIds = computed(() => new Set(mutual.value.map((f) => f.user?.id ?? '')))
  const countedUnread = computed(() => Object.entries(unread.value).filter(([id, n]) => n > 0 && mutualIds.value.has(id)))
  const unreadChats = computed(() => countedUnread.value.map(([id, n]) => ({ id, n, name: nameOf(id) })))
  const unreadTotal = computed(() => countedUnread.value.reduce((sum, [, n]) => sum + n, 0))

  function relation(userId: string): Relation {
    return relationOf(friends.value.find((f) => f.user?.id === userId)?.state)
  }

  // ---- the friends list

  async function load(): Promise<void> {
    // Answers for a user who is no longer signed in here go nowhere; presence events that came
    // after the listing was asked for stand over what it says.
    const user = session.userId
    const asked = presenceMembers.clock()
    const s = await requireSession()
    const listed = await gameClient.listFriends(s, undefined, friendsLimit)
    if (session.userId !== user) return
    friends.value = readFriends(listed, friendsLimit)
    const config = await session.loadConfig()
    if (session.userId !== user) return
    linked = config?.linked === true
    presenceMembers.fromListing(friends.value, linked, asked)
    const ids = mutual.value.map((f) => f.user?.id ?? '').filter(Boolean)
    const socket = session.socket
    const answered = ids.length > 0 && socket ? ((await socket.followUsers(ids)).presences ?? []) : []
    if (session.userId !== user) return
    presenceMembers.restart(answered)
    await presenceMembers.refresh()
  }

  /** The reload after a change: the change's own answer is what the caller hears, so a reload
   * that fails is silent (the next event or timer loads again). */
  function reloadAfterChange(): Promise<void> {
    return load().catch(() => undefined)
  }

  async function add(name: string): Promise<void> {
    const s = await requireSession()
    const found = (await gameClient.getUsers(s, undefined, [name])).users?.[0]
    if (!found?.id) throw codeError('user_not_found')
    if (found.id === session.userId) throw codeError('friend_self')
    await gameClient.addFriends(s, [found.id])
    await reloadAfterChange()
  }

  async function addById(userId: string): Promise<void> {
    await gameClient.addFriends(await requireSession(), [userId])
    await reloadAfterChange()
  }

  async function remove(userId: string): Promise<void> {
    await gameClient.deleteFriends(await requireSession(), [userId])
    await reloadAfterChange()
  }

  async function block(userId: string): Promise<void> {
    await gameClient.blockFriends(await requireSession(), [userId])
    await reloadAfterChange()
  }

  async function setStatus(state: PresenceStatus['state'], roomId: string | null): Promise<void> {
    try {
      await session.socket?.updateStatus(presenceStatusText(state, roomId))
    } catch {
      // the next change publishes again
    }
  }

  async function invite(userId: string, roomId: string): Promise<void> {
    await rpcApi.invite(await requireSession(), userId, roomId)
  }

  function dismissInvite(id: string): void {
    invites.value = invites.value.filter((entry) => entry.id !== id)
  }

  // ---- what the service pushes

  function onInvite(notification: Notification, content: Record<string, unknown>): void {
    const entry: InviteEntry = {
      // One of the page's own for an invitation without an id, so that each is dismissed alone.
      id: notification.id || `invite-${++unnamedInvites}`,
      roomId: textField(content, 'room_id'),
      roomName: textField(content, 'room_name'),
      from: textField(content, 'from'),
      at: Date.now(),
    }
    if (!entry.roomId) return
    invites.value = [entry, ...invites.value.filter((old) => old.roomId !== entry.roomId || old.from !== entry.from)]
    const text = t('friends.inviteFrom', { from: isolate(entry.from), room: isolate(entry.roomName) })
    toast.show(text)
    attention.alert(t('friends.invites'), text)
  }

  function onNotification(notification: Notification): void {
    const content = readContent(notification.content)
    const sender = notification.sender_id ?? ''
    const username = textField(content, 'username')
    switch (notification.code) {
      case NotificationCode.RoomInvite:
        onInvite(notification, content)
        break
      case NotificationCode.FriendRequest:
      case NotificationCode.FriendAccepted:
        if (username) {
          const request = notification.code === NotificationCode.FriendRequest
          toast.show(t(request ? 'friends.requestFrom' : 'friends.acceptedBy', { name: isolate(username) }), request ? 'info' : 'success')
        }
        void load().catch(() => undefined)
        break
      case NotificationCode.DirectMessage:
        if (sender && sender !== session.userId) chats.onMessageNotice(sender, username, textField(content, 'text'))
        break
      case NotificationCode.OfflineChat:
        if (sender) void chats.onOpenedHint(sender, username).catch(() => undefined)
        break
    }
  }

  function onConnected(): void {
    void load().catch(() => undefined)
    chats.rejoinAll()
  }

  session.on('statuspresence', (event) => presenceMembers.apply(event as PresenceEvent))
  session.on('channelmessage', (message) => chats.onChannelMessage(message as Parameters<typeof chats.onChannelMessage>[0]))
  session.on('notification', (n) => onNotification(n as Notification))
  session.on('connected', onConnected)
  if (session.socket) onConnected()

  // Another user signed in on this page: nothing of the previous one carries over.
  watch(
    () => session.userId,
    () => {
      friends.value = []
      invites.value = []
      learnedNames.value = {}
      presenceMembers.reset()
      chats.reset()
    },
  )

  return {
    friends,
    presence,
    rooms,
    invites,
    directs,
    unread,
    activeChat,
    mutual,
    incoming,
    outgoing,
    blocked,
    blockedIds,
    friendRooms,
    unreadChats,
    unreadTotal,
    nameOf,
    relation,
    load,
    add,
    addById,
    accept: addById,
    remove,
    block,
    setStatus,
    invite,
    openDirect: chats.openDirect,
    sendDirect: chats.sendDirect,
    dismissInvite,
  }
})
