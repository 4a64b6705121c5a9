// The lobby in the launcher's real window under a crowd: 500 rooms with 100 updates a second on
// the room stream for a minute, 200 friends changing presence, 1,000 direct messages and a busy
// lobby chat. Keys typed into the room search (real key input through the X server) must be
// answered within 100 ms at the 95th percentile, and once the crowd has left, the memory of the
// launcher's process tree must come back near where it started.
//
// Usage: node crowd.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display with a window manager, a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), xdotool, and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { collectProbe, descendants, installProbe, memoryOf, percentile } from './crowd-probe.mjs';
import { Driver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceDir = path.resolve(here, '../../sim/service');
const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build-client/qelm80z-launcher');
const service = 'http://127.0.0.1:7350';
const serverKey = `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}`;
const run = promisify(execFile);

// The crowd.
const roomCount = 500;
const updatesPerSecond = 100;
const crowdSeconds = 60;
const friendCount = 200;
const presencePerSecond = 20;
const messageCount = 1000;
const chatLines = 300;
// What the page must hold to.
const latencyLimitMs = 100;
// Memory after the crowd left may exceed the start by this share or by this many MiB, whichever
// is larger: the web process keeps some of what the crowd made it allocate (its JavaScript heap
// and the allocator's free pages are given back lazily), but a leak of the rooms, rows, lines or
// toasts of the minute (tens of thousands of objects and DOM nodes) goes far beyond it.
const memoryShare = 0.25;
const memoryMiB = 40;
const settleMs = 15000;

const searchField = '.room-tools .room-search input';
const tableBody = '.room-table tbody';

let driver;
let home;
let serviceProcess;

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

const typeInto = (selector, value) => driver.execute(
  `const input = document.querySelector(arguments[0]);
   input.value = arguments[1];
   input.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]);

// What the page itself can tell: its stores' sizes and its DOM.
const pageState = () => driver.execute(`
  const state = document.querySelector('#app').__vue_app__?.config.globalProperties.$pinia?.state.value ?? {};
  const directs = Object.values(state.social?.directs ?? {});
  return {
    rooms: state.lobby?.rooms?.length ?? -1,
    rows: document.querySelectorAll(arguments[0] + ' tr[data-room]').length,
    lobbyChat: state.lobby?.chat?.length ?? -1,
    toasts: state.toast?.toasts?.length ?? -1,
    conversations: directs.length,
    directLines: directs.reduce((n, chat) => n + chat.lines.length, 0),
    unread: Object.values(state.social?.unread ?? {}).reduce((n, count) => n + count, 0),
    friends: state.social?.friends?.length ?? -1,
    domNodes: document.getElementsByTagName('*').length,
  };`, [tableBody]);

const launcherMemory = () => memoryOf(descendants(driver.child.pid));
const mib = (value) => `${value.toFixed(1)} MiB`;

async function pressKey(key) {
  await run('xdotool', ['key', '--clearmodifiers', key]);
}

// Types into the focused search field until `until` has passed: a word letter by letter, then
// as many backspaces, with a pause between keys as a quick typist has.
async function typeUntil(until) {
  const word = ['r', 'u', 's', 'h'];
  let sent = 0;
  while (Date.now() < until) {
    for (const key of [...word, ...word.map(() => 'BackSpace')]) {
      if (Date.now() >= until) break;
      await pressKey(key);
      sent++;
      await sleep(220);
    }
  }
  return sent;
}

function summary(values) {
  return `p50 ${percentile(values, 50).toFixed(1)} ms, p95 ${percentile(values, 95).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (${values.length})`;
}

before(async () => {
  assert.ok(await portFree(7350), 'the window test needs 127.0.0.1:7350 for the stand-in service');
  serviceProcess = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', '7350', '--test-control'], {
    cwd: serviceDir, stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    serviceProcess.stdout.on('data', (chunk) => { seen += chunk; if (seen.includes('service ready')) resolve(); });
    serviceProcess.once('exit', (code) => reject(new Error(`the service ended with ${code}: ${seen}`)));
  });
  serviceProcess.stdout.resume();

  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-crowd-'));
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

test('the lobby stays responsive under a crowd and gives its memory back when the crowd leaves', async () => {
  const build = (await driver.invoke('qelm_build_identity')).ok;
  assert.equal(typeof build, 'string');
  const me = await rest('POST', '/v2/account/authenticate/email?create=true&username=Commander&', {
    body: { email: 'commander@example.com', password: 'password1' },
  });
  const myId = JSON.parse(Buffer.from(me.token.split('.')[1], 'base64').toString()).uid;
  for (const [name, players] of [['Snow Pass', 2], ['Harbor Siege', 4], ['Desert Storm', 6], ['Urban Rush', 8]]) {
    await rest('POST', '/__test/maps', { body: { name, players, official: true } });
  }
  // The friends were made earlier: the page finds them when it signs in.
  await rest('POST', '/__test/crowd/friends', { body: { user: myId, count: friendCount } });

  // Sign in, in English.
  await driver.execute('window.beforeReload = true; localStorage.setItem("qelm.locale", "en"); location.reload()');
  await driver.waitFor(() => driver.execute('return !window.beforeReload && !!document.querySelector("#auth-account")'), 'the sign-in form', 15000);
  await typeInto('#auth-account', 'Commander');
  await typeInto('#auth-password', 'password1');
  await driver.execute('document.querySelector("button[type=submit]").click()');
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/lobby', 'the lobby', 20000);
  await driver.waitFor(async () => (await pageState()).friends === friendCount, 'the friends list', 15000);
  await driver.waitFor(() => driver.execute('return !!document.querySelector(arguments[0])', [searchField]), 'the room search');

  // The window has the keyboard, and the search field the focus.
  const windowId = execFileSync('xdotool', ['search', '--name', 'QELM80Z'], { encoding: 'utf8' }).split('\n').filter(Boolean)
    .find((id) => /IsViewable/.test(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' })));
  assert.ok(windowId, 'the launcher window');
  execFileSync('xdotool', ['windowactivate', '--sync', windowId]);
  await driver.execute('document.querySelector(arguments[0]).focus()', [searchField]);
  assert.equal(await driver.execute('return document.querySelector(arguments[0]).value', [searchField]), '');
  await driver.execute(installProbe, [searchField, tableBody]);

  // The probe must see a main thread that is behind: a key sent while the page is busy for a
  // second is answered only after that.
  await driver.execute('setTimeout(() => { const end = performance.now() + 1000; while (performance.now() < end); }, 50)');
  await sleep(150);
  await pressKey('x');
  await driver.waitFor(async () => (await driver.execute('return window.__crowdProbe.keys.length')) > 0, 'the probe', 5000);
  const calibration = (await driver.execute(collectProbe)).keys[0];
  assert.ok(calibration.answered >= 500, `a key during a second of work is answered after ${calibration.answered.toFixed(1)} ms`);
  await pressKey('BackSpace');
  await sleep(500);

  await sleep(5000);
  await driver.execute(collectProbe);
  const start = { memory: launcherMemory(), page: await pageState() };
  console.log(`start: launcher ${mib(start.memory.pss)} PSS, ${mib(start.memory.rss)} RSS; page ${JSON.stringify(start.page)}`);

  // The crowd arrives.
  await rest('POST', '/__test/crowd/rooms', { body: { count: roomCount, build } });
  await driver.waitFor(async () => (await pageState()).rooms === roomCount, `${roomCount} rooms in the list`, 30000);
  assert.ok((await pageState()).rows > 0, 'the table shows rooms');
  // Typing with the rooms in place but no crowd moving: what this machine's window takes anyway.
  await sleep(1000);
  await driver.execute(collectProbe);
  await typeUntil(Date.now() + 5000);
  await sleep(500);
  const idle = await driver.execute(collectProbe);
  const began = Date.now();
  await rest('POST', '/__test/crowd/presence', { body: { rate: presencePerSecond, seconds: crowdSeconds } });
  await rest('POST', '/__test/crowd/stream', { body: { rate: updatesPerSecond, seconds: crowdSeconds } });
  await rest('POST', '/__test/crowd/messages', { body: { count: messageCount, rate: Math.ceil(messageCount / (crowdSeconds - 2)) } });
  await rest('POST', '/__test/crowd/chat', { body: { count: chatLines, rate: Math.ceil(chatLines / (crowdSeconds - 2)) } });

  const keysSent = await typeUntil(began + crowdSeconds * 1000 - 1000);
  await driver.waitFor(async () => {
    const progress = await rest('GET', '/__test/crowd');
    return !progress.streaming && !progress.social_running;
  }, 'the crowd to finish', 15000);
  const during = await pageState();
  const { keys, lags } = await driver.execute(collectProbe);
  const crowd = await rest('GET', '/__test/crowd');

  // The crowd leaves.
  await rest('POST', '/__test/crowd/end');
  await driver.waitFor(async () => (await pageState()).rooms === 0, 'the rooms to close', 15000);
  await sleep(settleMs);
  const end = { memory: launcherMemory(), page: await pageState() };

  const answered = keys.map((key) => key.answered);
  const answeredP95 = percentile(answered, 95);
  console.log(`crowd: ${JSON.stringify(crowd)}`);
  console.log(`during: page ${JSON.stringify(during)}`);
  console.log(`keys: ${keysSent} sent, ${keys.length} answered, ${keys.filter((key) => key.changed).length} changed the table`);
  console.log(`key answered (input handled, table redrawn): ${summary(answered)}; without the crowd ${summary(idle.keys.map((key) => key.answered))}`);
  console.log(`key to the painted frame: ${summary(keys.map((key) => key.painted))}; without the crowd ${summary(idle.keys.map((key) => key.painted))}`);
  console.log(`key event to its handler: ${summary(keys.map((key) => key.handled))}`);
  console.log(`main thread behind a 50 ms timer: ${summary(lags)}; without the crowd ${summary(idle.lags)}`);
  console.log(`end (${settleMs / 1000} s after the crowd left): launcher ${mib(end.memory.pss)} PSS, ${mib(end.memory.rss)} RSS; page ${JSON.stringify(end.page)}`);
  console.log(`processes: ${end.memory.processes.map((p) => `${p.name} ${mib(p.pss)}`).join(', ')}`);

  assert.ok(keys.length >= keysSent * 0.95, `keys answered: ${keys.length} of ${keysSent}`);
  assert.ok(answeredP95 < latencyLimitMs, `the 95th percentile from a key to its answer is ${answeredP95.toFixed(1)} ms`);
  assert.ok(during.lobbyChat <= 200, `the lobby chat keeps at most 200 lines (${during.lobbyChat})`);
  assert.ok(during.unread > 0 && during.conversations > 0, 'the direct messages arrived');
  assert.equal(end.page.rooms, 0);
  const allowed = start.memory.pss + Math.max(start.memory.pss * memoryShare, memoryMiB);
  assert.ok(end.memory.pss <= allowed, `memory after the crowd: ${mib(end.memory.pss)}, allowed ${mib(allowed)}`);
});
