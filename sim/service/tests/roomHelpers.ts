import { call, register, rpc, TestSocket } from './helpers.js';

// A room member on a raw socket: sends ops, reads what the room sent.
export const build = 'b1';

/** Puts a finished map of four players in the service's catalogue; answers its digest. */
export async function seedMap(base: string, fields: Record<string, unknown> = {}): Promise<string> {
  const answer = await call(base, 'POST', '/__test/maps', { body: { name: 'Test map', players: 4, official: true, ...fields } });
  if (answer.status !== 200) throw new Error(`map seed failed: ${JSON.stringify(answer.body)}`);
  return answer.body.sha256 as string;
}

export interface Decoded {
  op: number;
  data: any;
}

export class Member {
  /** The highest `seq` any member of the test has read: a request's State comes after it. */
  static lastSeq = 0;
  /** The map new rooms are created with. */
  static map = '';
  private static made = 0;
  private seen = 0;

  private constructor(
    readonly socket: TestSocket,
    readonly userId: string,
    readonly token: string,
  ) {}

  static async signUp(base: string, name: string): Promise<Member> {
    const unique = `${name}${++Member.made}`;
    const session = await register(base, `${unique}@example.com`, unique);
    const userId = JSON.parse(Buffer.from(session.token.split('.')[1]!, 'base64url').toString()).uid as string;
    return new Member(await TestSocket.open(base, session.token), userId, session.token);
  }

  async createRoom(base: string, fields: Record<string, unknown> = {}): Promise<string> {
    const answer = await rpc(base, this.token, 'room.create', { name: 'R', mode: 'normal', game_mode: 1, password: '', map_sha256: Member.map, capacity: 4, build, ...fields });
    if (answer.status !== 200) throw new Error(`room.create failed: ${JSON.stringify(answer.body)}`);
    return JSON.parse(answer.body.payload).room_id as string;
  }

  join(matchId: string, metadata: Record<string, string> = { build, password: '' }): Promise<any> {
    return this.socket.request({ match_join: { match_id: matchId, metadata } });
  }

  send(matchId: string, op: number, payload: object | string = {}): void {
    const text = typeof payload === 'string' ? payload : JSON.stringify(payload);
    this.socket.ws.send(JSON.stringify({ match_data_send: { match_id: matchId, op_code: String(op), data: Buffer.from(text).toString('base64'), presences: [], reliable: true } }));
  }

  /** Every room message received so far, decoded. */
  all(): Decoded[] {
    return this.socket.messages.filter((m) => m.match_data).map((m) => ({ op: Number(m.match_data.op_code), data: JSON.parse(Buffer.from(m.match_data.data, 'base64').toString()) }));
  }

  /** The next room message after the ones already taken that passes the test. */
  async next(test: (m: Decoded) => boolean = () => true): Promise<Decoded> {
    let found: Decoded | undefined;
    await this.socket.next(() => {
      const list = this.all();
      for (let i = this.seen; i < list.length; i++) {
        if (test(list[i]!)) {
          found = list[i];
          this.seen = i + 1;
          return true;
        }
      }
      return false;
    });
    return found!;
  }

  nextState(test: (state: any) => boolean = () => true): Promise<any> {
    return this.next((m) => m.op === 100 && test(m.data)).then((m) => {
      Member.lastSeq = Math.max(Member.lastSeq, m.data.seq);
      return m.data;
    });
  }

  /** Sends a request and answers the State (newer than any read so far) or the refusal after it. */
  async ask(matchId: string, op: number, payload: object = {}): Promise<Decoded> {
    const after = Member.lastSeq;
    this.send(matchId, op, payload);
    const answer = await this.next((m) => (m.op === 100 && m.data.seq > after) || m.op === 107 || m.op === 104);
    if (answer.op === 100) Member.lastSeq = Math.max(Member.lastSeq, answer.data.seq);
    return answer;
  }

  /** Closes this socket and opens another for the same user. */
  async reopen(base: string): Promise<Member> {
    this.socket.close();
    await this.socket.closed;
    return new Member(await TestSocket.open(base, this.token), this.userId, this.token);
  }

  close(): void {
    this.socket.close();
  }
}
