// A realtime socket with the social calls (follow, status, chat), for the social store's tests.
import type { Session } from '@heroiclabs/nakama-js'
import { FakeSocket } from './fakes'

export interface FollowedPresence {
  user_id: string
  session_id: string
  username?: string
  status?: string
}

/** The channel id the fake gives a direct conversation with a user. */
export const directChannelId = (userId: string) => `4.${userId}.me.`

export class SocialSocket extends FakeSocket {
  followed: string[][] = []
  statuses: string[] = []
  joins: { target: string; hidden: boolean }[] = []
  writes: { channelId: string; content: unknown }[] = []
  followAnswer: FollowedPresence[] = []
  joinFailure: unknown = null

  constructor() {
    super('A', 'open')
  }

  override connect(session: Session, appearOnline: boolean): Promise<Session> {
    return super.connect(session, appearOnline)
  }

  followUsers(ids: string[]) {
    this.followed.push(ids)
    return Promise.resolve({ presences: this.followAnswer })
  }

  updateStatus(status: string) {
    this.statuses.push(status)
    return Promise.resolve()
  }

  joinChat(target: string, _type: number, _persistence: boolean, hidden: boolean) {
    this.joins.push({ target, hidden })
    if (this.joinFailure) return Promise.reject(this.joinFailure)
    return Promise.resolve({ id: directChannelId(target), presences: [], self: {} })
  }

  writeChatMessage(channelId: string, content: unknown) {
    this.writes.push({ channelId, content })
    return Promise.resolve({ channel_id: channelId })
  }
}

export const socialSockets: SocialSocket[] = []
