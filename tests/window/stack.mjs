// What the real-window tests share: the stand-in service, a fresh profile for the launcher,
// the launcher under WebKitWebDriver, other players on raw sockets, and small page helpers.
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocket } from '../../sim/service/node_modules/ws/wrapper.mjs';
import { configureRetailFolder } from './retail.mjs';
import { Driver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const serviceDir = path.resolve(here, '../../sim/service');
export const appId = 'com.qelm80z.launcher';
export const service = 'http://127.0.0.1:7350';
/** The address of node `n` of a service started with `--nodes` (node 1 is `service`). */
export const nodeUrl = (n) => `http://127.0.0.${n}:7350`;
const serverKey = `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}`;

/** A printer of progress lines, each with the seconds since this call. */
export function progressLog() {
  const started = Date.now();
  return (text) => console.log(`[${((Date.now() - started) / 1000).toFixed(1)} s] ${text}`);
}

/** The launcher under test: the first argument, else QELM_LAUNCHER, else the client build's. */
export function launcherPath() {
  return path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build-client/qelm80z-launcher');
}

export function portFree(port, host = '127.0.0.1') {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, host, () => server.close(() => resolve(true)));
  });
}

/**
 * Starts the stand-in service on port 7350, with its test controls unless `control` is false;
 * resolves once it is ready. With `stoppable` it runs in a process group of its own, so that
 * `stopService` can stop it hard (tsx runs the service in a child process, and a hard stop must
 * reach that one too). `env` adds to the service's environment.
 */
export async function startService(extraArgs = [], { stoppable = false, control: testControl = true, env = {} } = {}) {
  if (!(await portFree(7350))) throw new Error('the window test needs 127.0.0.1:7350 for the stand-in service');
  const args = ['src/main.ts', '--port', '7350', ...(testControl ? ['--test-control'] : []), ...extraArgs];
  const child = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), args, {
    cwd: serviceDir, stdio: ['ignore', 'pipe', 'inherit'], detached: stoppable, env: { ...process.env, ...env },
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    const onExit = (code) => reject(new Error(`the service ended with ${code}: ${seen}`));
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('service ready')) {
        child.off('exit', onExit);
        resolve();
      }
    });
    child.once('exit', onExit);
  });
  child.stdout.resume();
  return child;
}

/** Ends the processes of a service started `stoppable` with `signal` and waits until its port is free. */
export async function stopService(child, signal = 'SIGTERM') {
  if (child.exitCode === null && child.signalCode === null) {
    const gone = new Promise((resolve) => child.once('exit', resolve));
    try { process.kill(-child.pid, signal); } catch { /* already gone */ }
    await gone;
  }
  for (let i = 0; i < 100 && !(await portFree(7350)); i++) await new Promise((resolve) => setTimeout(resolve, 50));
}

/** A REST call to the service: with a user's token, else with the server key. */
export async function rest(method, route, { token, body, base = service } = {}) {
  const response = await fetch(`${base}${route}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: token ? `Bearer ${token}` : serverKey },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${await response.text()}`);
  return response.json();
}

/** A test control of the service (`/__test/...`). */
export const control = (method, route, body, base = service) => rest(method, `/__test${route}`, { body, base });

/** A remote procedure of the service (of node `base`) over HTTP, with its payload as JSON text. */
export async function rpc(token, id, payload, base = service) {
  const answer = await rest('POST', `/v2/rpc/${id}`, { token, body: JSON.stringify(payload), base });
  return answer.payload ? JSON.parse(answer.payload) : {};
}

/** Registers a user (password "password1") and answers the session with the user's id. */
export async function register(email, username) {
  const session = await rest('POST', `/v2/account/authenticate/email?create=true&username=${username}&`, { body: { email, password: 'password1' } });
  return { ...session, name: username, id: JSON.parse(Buffer.from(session.token.split('.')[1], 'base64url').toString()).uid };
}

/**
 * A fresh profile for the launcher in a temporary folder: its data, config and cache folders
 * and, with `retail`, a retail folder that `launcher.json` names, so that the engine is ready.
 */
export function makeProfile(prefix, { retail = false } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const profile = {
    home,
    data: path.join(home, 'data', appId),
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
           XDG_CACHE_HOME: path.join(home, 'cache') },
    remove: () => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
  if (retail) profile.retail = configureRetailFolder(home);
  return profile;
}

/** Starts WebKitWebDriver and the launcher in automation mode with the profile's folders. */
export async function openWindow(profile, launcher = launcherPath()) {
  const driver = await Driver.start(profile.env);
  await driver.newSession(launcher, ['--automation']);
  return driver;
}

/** Page helpers of one driven window. */
export function pageOf(driver) {
  const page = {
    exists: (selector) => driver.execute('return !!document.querySelector(arguments[0])', [selector]),
    textOf: (selector) => driver.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]),
    click: (selector) => driver.execute('document.querySelector(arguments[0]).click(); return true;', [selector]),
    /** Clicks the first button under `scope` whose text contains `text`. */
    clickButton: (scope, text) => driver.execute(
      `const button = [...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.includes(arguments[1]));
       if (!button) return false;
       button.click();
       return true;`, [scope, text]),
    /** Sets a field the way typing does, so that the page's bindings see it. */
    typeInto: (selector, value) => driver.execute(
      `const input = document.querySelector(arguments[0]);
       input.value = arguments[1];
       input.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]),
    /** A store of the page by its id, as script text. */
    store: (id) => `document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('${id}')`,
    path: () => driver.execute('return location.pathname'),
    /** Moves to a route through the page's router, as a link does. */
    goTo: (to) => driver.execute(`document.getElementById('app').__vue_app__.config.globalProperties.$router.push(arguments[0]); return true;`, [to]),
  };
  return page;
}

/** Signs in through the window's sign-in form and waits for the lobby. */
export async function signInThroughForm(driver, account, password = 'password1') {
  const page = pageOf(driver);
  await driver.waitFor(() => page.exists('#auth-account'), 'the sign-in form', 20000);
  await page.typeInto('#auth-account', account);
  await page.typeInto('#auth-password', password);
  await page.click('button[type=submit]');
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/lobby', 'the lobby', 20000);
}

/**
 * A room "Night fight" of two seats on `map` that the user `host` creates over the service; the
 * window, signed in with the host's session, opens its page. Answers the room's id.
 */
export async function openHostedRoom(driver, host, { map, build }) {
  const room = { name: 'Night fight', mode: 'normal', game_mode: 1, password: '', map_sha256: map.sha256, capacity: 2, build };
  const roomId = (await rpc(host.token, 'room.create', room)).room_id;
  const session = JSON.stringify({ token: host.token, refresh: host.refresh_token, remember: true });
  await driver.execute(`localStorage.setItem('qelm.locale', 'en'); localStorage.setItem('qelm.session', arguments[0]); location.assign('/rooms/' + arguments[1])`, [session, roomId]);
  await driver.waitFor(() => driver.execute(`return document.querySelector('.room-title h1')?.textContent === 'Night fight'`), 'the room page', 20000);
  return roomId;
}

/** Another player, on a raw socket, joins the room with the same build, has its map and is ready; answers the socket. */
export async function readyPlayer(driver, player, roomId, { map, build }) {
  const bot = await playerSocket(player.token);
  await bot.joinRoom(roomId, build);
  bot.send(5, { sha256: map.sha256, status: 'installed' });
  await driver.waitFor(() => bot.states.some((s) => s.map_status[player.id] === 'installed'), 'the other player\'s map status');
  bot.send(4, { ready: true, revision: bot.states.at(-1).revision, build, map_sha256: map.sha256 });
  return bot;
}

/**
 * What a player's launcher does with a room game he takes part in, for a player driven on a raw
 * socket: takes his spawn description (`game.spawn`), lets the engine steering in it play (its
 * `DelayMs`, then its `Exit` code), and reports that result to the relay of its `[Relay]` section
 * as the launcher's page does when its engine ends. A "quit" is not reported (the page then marks
 * the engine gone instead). `exit` stands for the player's own engine steering (its exit code).
 * Answers the result.
 */
export async function playAsLauncher(player, gameId, { exit } = {}) {
  const { spawn_ini: ini } = await rpc(player.token, 'game.spawn', { game_id: gameId, offline: true });
  const section = (name) => ini.split(/\n(?=\[)/).find((piece) => piece.startsWith(`[${name}]`)) ?? '';
  const valueOf = (text, key) => text.match(new RegExp(`^${key}=(.*)$`, 'm'))?.[1]?.trim() ?? '';
  const steering = section('QelmSim');
  await new Promise((resolve) => setTimeout(resolve, Number(valueOf(steering, 'DelayMs') || 0)));
  const code = exit ?? Number(valueOf(steering, 'Exit') || 0);
  const result = { 0: 'quit', 10: 'won', 11: 'lost', 12: 'draw', 13: 'disconnected' }[code];
  const relay = section('Relay');
  if (result !== 'quit') {
    const response = await fetch(`${valueOf(relay, 'ServiceUrl')}/v1/commands`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${valueOf(relay, 'Token')}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ request_id: randomUUID(), operation: 'finish', payload: { match_id: valueOf(relay, 'MatchId'), result } }),
    });
    if (!response.ok) throw new Error(`the relay refused the report: ${response.status} ${await response.text()}`);
  }
  return result;
}

/**
 * Another player on a raw realtime socket: requests answered by `cid`, the room states and other
 * match data it receives, notifications and matchmaker messages.
 */
export async function playerSocket(token) {
  const ws = new WebSocket(`ws://127.0.0.1:7350/ws?lang=en&status=true&token=${encodeURIComponent(token)}`);
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
  ws.on('error', () => { /* the service may be stopped under it */ });
  const waiting = new Map();
  const messages = [];
  const states = [];
  let cid = 0;
  let matchId = '';
  ws.on('message', (data) => {
    const message = JSON.parse(data.toString());
    messages.push(message);
    if (message.match_data?.op_code === '100') states.push(JSON.parse(Buffer.from(message.match_data.data, 'base64').toString()));
    waiting.get(message.cid)?.(message);
  });
  const request = (envelope) => {
    const id = String(++cid);
    return new Promise((resolve) => {
      waiting.set(id, resolve);
      ws.send(JSON.stringify({ cid: id, ...envelope }));
    });
  };
  return {
    messages,
    states,
    request,
    async joinRoom(id, build, password = '') {
      matchId = id;
      const answer = await request({ match_join: { match_id: id, metadata: { build, password } } });
      if (answer.error) throw new Error(`join refused: ${answer.error.message}`);
      return answer;
    },
    /** Sends a room request of the room joined last. */
    send(op, payload) {
      ws.send(JSON.stringify({ match_data_send: { match_id: matchId, op_code: String(op), data: Buffer.from(JSON.stringify(payload)).toString('base64'), presences: [], reliable: true } }));
    },
    close: () => ws.close(),
  };
}
