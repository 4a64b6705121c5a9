// A second user of a room as a plain nakama-js client in the test process: it joins, sends room
// requests and keeps every room message it receives.
import { Client } from '@heroiclabs/nakama-js';
import { WebSocket } from 'ws';
import { waitFor } from './fixture.mjs';

// Node 20 has fetch but no WebSocket; the library's socket adapter uses the global one.
globalThis.WebSocket ??= WebSocket;

export const serverKey = 'kqz-tenant-wmb';
export const build = 'b1';

export const Op = { Settings: 1, Slot: 2, Ready: 4, MapStatus: 5, Kick: 6, TransferHost: 7, Start: 8, Chat: 9, State: 100, ChatMessage: 102, GameStarted: 105 };

export class RoomBot {
  messages = [];
  /** The map rooms are created with and reported installed. */
  static map = '';

  constructor(client, session, socket) {
    this.client = client;
    this.session = session;
    this.socket = socket;
    socket.onmatchdata = (m) => this.messages.push({ op: m.op_code, data: JSON.parse(new TextDecoder().decode(m.data) || '{}') });
  }

  static async signUp(host, port, name) {
    const client = new Client(serverKey, host, String(port), false, 10000, false);
    const session = await client.authenticateEmail(`${name.toLowerCase()}@example.com`, 'password1', true, name);
    const socket = client.createSocket(false, false);
    await socket.connect(session, true);
    return new RoomBot(client, session, socket);
  }

  get userId() {
    return this.session.user_id;
  }

  async createRoom(fields = {}) {
    const answer = await this.client.rpc(this.session, 'room.create', { name: 'Bot room', mode: 'normal', game_mode: 1, password: '', map_sha256: RoomBot.map, capacity: 4, build, ...fields });
    return answer.payload.room_id;
  }

  async join(id, password = '') {
    this.id = id;
    await this.socket.joinMatch(id, undefined, { build, password });
    return this.state();
  }

  send(op, payload = {}) {
    return this.socket.sendMatchState(this.id, op, new TextEncoder().encode(JSON.stringify(payload)));
  }

  /** The newest state received. */
  latest() {
    return this.messages.filter((m) => m.op === Op.State).at(-1)?.data;
  }

  /** Waits for a state that passes the test. */
  state(test = () => true) {
    return waitFor('a room state', () => {
      const found = this.latest();
      return found && test(found) ? found : null;
    });
  }

  async readyUp() {
    const digest = RoomBot.map;
    await this.send(Op.MapStatus, { sha256: digest, status: 'installed' });
    const state = await this.state((s) => s.map_status[this.userId] === 'installed');
    await this.send(Op.Ready, { ready: true, revision: state.revision, build, map_sha256: digest });
    return this.state((s) => s.ready[this.userId]?.revision === s.revision);
  }

  close() {
    this.socket.disconnect(false);
  }
}

/** The launcher's bridge in the page: an engine that is ready, with build `b1` and every map. */
export const readyBridge = `
  window.__QELM_CALLS__ = [];
  window.__QELM__ = {
    invoke(command, args) {
      window.__QELM_CALLS__.push([command, args === undefined ? null : args]);
      if (command === 'qelm_status') return Promise.resolve({ executable: true, retail: true, detail: null, engine_path: 'qelm80z.exe', engine_bundled: true });
      if (command === 'qelm_build_identity') return Promise.resolve('${build}');
      if (command === 'qelm_has_map') return Promise.resolve(true);
      if (command === 'qelm_autostart') return Promise.resolve(false);
      return Promise.resolve(null);
    },
    listen() {
      return Promise.resolve(function () {});
    },
  };
`;
