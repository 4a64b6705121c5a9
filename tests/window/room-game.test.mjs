// A room's game in the launcher's real window: a second player (a bot on the socket) joins and
// readies, the user starts, the stand-in engine runs once for the room's game, and when the
// service ends the game the room is open for the next one.
//
// Usage: node room-game.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine beside it>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocket } from '../../sim/service/node_modules/ws/wrapper.mjs';
import { Driver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceDir = path.resolve(here, '../../sim/service');
const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build-client/qelm80z-launcher');
const service = 'http://127.0.0.1:7350';
const serverKey = `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}`;

let driver;
let home;
let serviceProcess;

async function rest(method, route, { token, body } = {}) {
  const response = await fetch(`${service}${route}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: token ? `Bearer ${token}` : serverKey },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${await response.text()}`);
  return response.json();
}

const register = async (email, username) => {
  const session = await rest('POST', `/v2/account/authenticate/email?create=true&username=${username}&`, { body: { email, password: 'password1' } });
  return { ...session, id: JSON.parse(Buffer.from(session.token.split('.')[1], 'base64url').toString()).uid };
};

/** The second player on a raw socket: room ops out, room states in. */
async function roomBot(token) {
  const ws = new WebSocket(`ws://127.0.0.1:7350/ws?lang=en&status=true&token=${encodeURIComponent(token)}`);
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
  const states = [];
  const waiting = new Map();
  let cid = 0;
  let matchId = '';
  ws.on('message', (data) => {
    const message = JSON.parse(data.toString());
    if (message.match_data?.op_code === '100') states.push(JSON.parse(Buffer.from(message.match_data.data, 'base64').toString()));
    waiting.get(message.cid)?.(message);
  });
  return {
    states,
    async join(id, build) {
      matchId = id;
      const answer = await new Promise((resolve) => {
        const id2 = String(++cid);
        waiting.set(id2, resolve);
        ws.send(JSON.stringify({ cid: id2, match_join: { match_id: id, metadata: { build, password: '' } } }));
      });
      if (answer.error) throw new Error(`join refused: ${answer.error.message}`);
    },
    send(op, payload) {
      ws.send(JSON.stringify({ match_data_send: { match_id: matchId, op_code: String(op), data: Buffer.from(JSON.stringify(payload)).toString('base64'), presences: [], reliable: true } }));
    },
    close: () => ws.close(),
  };
}

before(async () => {
  serviceProcess = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', '7350', '--test-control'], {
    cwd: serviceDir, stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    serviceProcess.stdout.on('data', (chunk) => { seen += chunk; if (seen.includes('service ready')) resolve(); });
    serviceProcess.once('exit', (code) => reject(new Error(`the service ended with ${code}: ${seen}`)));
  });
  serviceProcess.stdout.resume();

  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-room-'));
  fs.mkdirSync(path.join(home, 'retail'));
  fs.writeFileSync(path.join(home, 'retail', 'ra2md.mix'), 'stand-in');
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  const retail = await driver.invoke('qelm_set_retail', { path: path.join(home, 'retail') });
  assert.ok('ok' in retail, `the retail folder is taken: ${JSON.stringify(retail)}`);
});

after(async () => {
  await driver?.stop();
  serviceProcess?.kill('SIGTERM');
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

test("the room's game starts the stand-in engine once, and the room opens again when it ends", async () => {
  const build = (await driver.invoke('qelm_build_identity')).ok;
  const me = await register('commander@example.com', 'Commander');
  const rival = await register('rival@example.com', 'Rival');
  const map = await rest('POST', '/__test/maps', { body: { name: 'Snow Pass', players: 2, official: true } });
  const record = path.join(home, 'engine-record.json');
  await rest('PUT', '/__test/rooms/timings', { body: { accept_ms: 600000, spawn_extra: `[QelmSim]\nExit=10\nRecord=${record}` } });
  const created = await rest('POST', '/v2/rpc/room.create', {
    token: me.token,
    body: JSON.stringify({ name: 'Night fight', mode: 'normal', game_mode: 1, password: '', map_sha256: map.sha256, capacity: 2, build }),
  });
  const roomId = JSON.parse(created.payload).room_id;

  const session = JSON.stringify({ token: me.token, refresh: me.refresh_token, remember: true });
  await driver.execute(`localStorage.setItem('qelm.locale', 'en'); localStorage.setItem('qelm.session', arguments[0]); location.assign('/rooms/' + arguments[1])`, [session, roomId]);
  await driver.waitFor(() => driver.execute(`return document.querySelector('.room-title h1')?.textContent === 'Night fight'`), 'the room page', 20000);

  // The rival joins with the same build, has the map and is ready.
  const bot = await roomBot(rival.token);
  await bot.join(roomId, build);
  bot.send(5, { sha256: map.sha256, status: 'installed' });
  await driver.waitFor(() => bot.states.some((s) => s.map_status[rival.id] === 'installed'), 'the rival map status');
  const revision = bot.states.at(-1).revision;
  bot.send(4, { ready: true, revision, build, map_sha256: map.sha256 });
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.room-start') && !document.querySelector('.room-start').disabled && /Everyone is ready/.test(document.body.textContent)`), 'the start button', 20000);

  await driver.execute(`document.querySelector('.room-start').click()`);
  await driver.waitFor(() => fs.existsSync(record), 'the stand-in engine run', 30000);
  const started = bot.states.find((s) => s.phase === 'connecting');
  const seen = JSON.parse(fs.readFileSync(record, 'utf8'));
  assert.match(JSON.stringify(seen), new RegExp(`GameID=${started.game_id}`));

  // The service ends the game; the room is open for the next one, with the engine run only once.
  await driver.waitFor(() => driver.execute(`return !document.querySelector('.desk-cover')`), 'the engine run over', 30000);
  await rest('POST', '/__test/rooms/end', { body: { room_id: roomId, status: 'finished' } });
  await driver.waitFor(() => bot.states.at(-1)?.phase === 'open', 'the room open again');
  await driver.waitFor(() => driver.execute(`return document.querySelector('.room-title h1')?.textContent === 'Night fight' && location.pathname.startsWith('/rooms/')`), 'the room page again', 20000);
  const spawns = (await rest('GET', `/__test/games/${started.game_id}`)).spawned;
  assert.deepEqual(spawns, [me.id], 'one spawn description for the user: the engine started once');
  bot.close();
});
