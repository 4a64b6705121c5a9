// A direct message that reaches the launcher's real window while the window is not focused raises
// a desktop notification (on a fake notification server of the session bus) and asks the window
// manager for the user's attention.
//
// Usage: node direct-message.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display with a window manager, a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), python3-dbusmock, and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { WebSocket } from '../../sim/service/node_modules/ws/wrapper.mjs';
import { configureRetailFolder } from './retail.mjs';
import { Driver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceDir = path.resolve(here, '../../sim/service');
const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build-client/qelm80z-launcher');
const service = 'http://127.0.0.1:7350';
const serverKey = `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}`;

let driver;
let home;
let serviceProcess;
let notificationServer;

const x = (tool, ...args) => {
  try { return execFileSync(tool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }); } catch { return ''; }
};
const windowsNamed = (title) => x('xdotool', 'search', '--name', title).split('\n').filter(Boolean);
const netState = (id) => x('xprop', '-id', id, '_NET_WM_STATE');
const notifyCalls = () => x('gdbus', 'call', '--session', '--dest', 'org.freedesktop.Notifications',
  '--object-path', '/org/freedesktop/Notifications', '--method', 'org.freedesktop.DBus.Mock.GetCalls');

function portFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

async function rest(method, route, { token, body } = {}) {
  const response = await fetch(`${service}${route}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: token ? `Bearer ${token}` : serverKey },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${await response.text()}`);
  return response.json();
}

const register = (email, username) =>
  rest('POST', `/v2/account/authenticate/email?create=true&username=${username}&`, { body: { email, password: 'password1' } });

/** A raw realtime socket of another player: requests answered by cid. */
async function playerSocket(token) {
  const ws = new WebSocket(`ws://127.0.0.1:7350/ws?lang=en&status=true&token=${encodeURIComponent(token)}`);
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
  const waiting = new Map();
  let cid = 0;
  ws.on('message', (data) => {
    const message = JSON.parse(data.toString());
    waiting.get(message.cid)?.(message);
  });
  return {
    request(envelope) {
      const id = String(++cid);
      return new Promise((resolve) => {
        waiting.set(id, resolve);
        ws.send(JSON.stringify({ cid: id, ...envelope }));
      });
    },
    close: () => ws.close(),
  };
}

const typeInto = (selector, value) => driver.execute(
  `const input = document.querySelector(arguments[0]);
   input.value = arguments[1];
   input.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]);

before(async () => {
  assert.ok(await portFree(7350), 'the window test needs 127.0.0.1:7350 for the stand-in service');
  notificationServer = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', 'notification_daemon'], { stdio: 'ignore' });
  serviceProcess = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', '7350', '--test-control'], {
    cwd: serviceDir, stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    serviceProcess.stdout.on('data', (chunk) => { seen += chunk; if (seen.includes('service ready')) resolve(); });
    serviceProcess.once('exit', (code) => reject(new Error(`the service ended with ${code}: ${seen}`)));
  });
  serviceProcess.stdout.resume();

  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-message-'));
  // The engine ready, so that the first-run screen does not stand in for the pages.
  configureRetailFolder(home);
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  await driver.waitFor(() => /\[/.test(notifyCalls()), 'the fake notification server');
});

after(async () => {
  await driver?.stop();
  serviceProcess?.kill('SIGTERM');
  notificationServer?.kill('SIGTERM');
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

test('a direct message to a window in the background notifies and asks for attention', async () => {
  const commander = await register('commander@example.com', 'Commander');
  const tanya = await register('tanya@example.com', 'Tanya');
  const commanderId = JSON.parse(Buffer.from(commander.token.split('.')[1], 'base64').toString()).uid;
  const tanyaId = JSON.parse(Buffer.from(tanya.token.split('.')[1], 'base64').toString()).uid;
  await rest('POST', `/v2/friend?ids=${tanyaId}&`, { token: commander.token });
  await rest('POST', `/v2/friend?ids=${commanderId}&`, { token: tanya.token });

  // Sign in, in English.
  await driver.execute('window.beforeReload = true; localStorage.setItem("qelm.locale", "en"); location.reload()');
  await driver.waitFor(() => driver.execute('return !window.beforeReload && !!document.querySelector("#auth-account")'), 'the sign-in form', 15000);
  await typeInto('#auth-account', 'Commander');
  await typeInto('#auth-password', 'password1');
  await driver.execute('document.querySelector("button[type=submit]").click()');
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/lobby', 'the lobby', 20000);
  await driver.waitFor(async () => {
    const list = await rest('GET', '/__test/sockets');
    return list.sockets.some((s) => s.user_id === commanderId);
  }, 'the socket of the user', 15000);

  // The window goes to the background.
  const win = windowsNamed('QELM80Z').find((id) => /IsViewable/.test(x('xwininfo', '-id', id)));
  assert.ok(win, 'the launcher window');
  assert.deepEqual(await driver.invoke('qelm_minimize'), { ok: null });
  await driver.waitFor(() => driver.execute('return !document.hasFocus()'), 'the page without focus');
  assert.doesNotMatch(netState(win), /DEMANDS_ATTENTION/);

  // Tanya opens the conversation and writes.
  const socket = await playerSocket(tanya.token);
  const joined = await socket.request({ channel_join: { target: commanderId, type: 2, persistence: true, hidden: false } });
  await socket.request({ channel_message_send: { channel_id: joined.channel.id, content: JSON.stringify({ text: 'gg, once more?' }) } });

  await driver.waitFor(() => /Message from Tanya/.test(notifyCalls()), 'the desktop notification', 15000);
  const calls = notifyCalls();
  assert.equal(calls.match(/Message from Tanya/g).length, 1, 'one notification');
  assert.match(calls, /gg, once more\?/);
  await driver.waitFor(() => /DEMANDS_ATTENTION/.test(netState(win)), 'the urgency hint', 10000);
  socket.close();
  await sleep(100);
});
