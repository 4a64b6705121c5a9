// The launcher's real window on a desktop with a window manager: close
// requests before and after the page is ready, maximizing, showing a hidden
// minimized window, the urgency hint, and a second launch.
//
// Usage: node desktop_window.test.mjs <path of qelm80z-launcher>
// Needs a display with a window manager and a session bus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { commandOf, descendants, mapped, netState, startTrayHost, x } from './desktop.mjs';
import { Driver } from './webdriver.mjs';

const launcher = path.resolve(process.argv[2] ?? 'build/qelm80z-launcher');
let driver;
let tray;
let home;
let env;
let win;

const size = (id) => {
  const info = x('xwininfo', '-id', id);
  return `${info.match(/Width: (\d+)/)?.[1]}x${info.match(/Height: (\d+)/)?.[1]}`;
};
const active = () => {
  const match = x('xprop', '-root', '_NET_ACTIVE_WINDOW').match(/0x[0-9a-f]+/);
  return match ? parseInt(match[0], 16) : -1;
};
const windowsNamed = (title) => x('xdotool', 'search', '--name', `^${title}$`).split('\n').filter(Boolean);

async function until(predicate, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await predicate()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

before(async () => {
  // A tray host, so that hiding hides: without one the launcher minimizes instead (tested below).
  tray = await startTrayHost();
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-desktop-'));
  env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
          XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => driver.execute('return typeof window.__QELM__ === "object"'), 'the bridge');
  assert.deepEqual(await driver.invoke('qelm_page_ready'), { ok: null });
  await driver.execute(
    `window.closes = [];
     window.__QELM__.listen('qelm://close-requested', (event) => window.closes.push(event.payload));`);
  await until(() => windowsNamed('QELM80Z').some(mapped), 'the window on screen');
  win = windowsNamed('QELM80Z').find(mapped);
  await until(() => active() === parseInt(win, 10), 'the window focused');
  await until(async () => (await driver.invoke('qelm_status')).ok?.tray_hosted === true, 'the tray icon shown by the host');
});

after(async () => {
  tray?.stop();
  await driver?.stop();
  // The launcher's last processes may still be writing their state as they end.
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

test('after ready, each close request reaches the page once and the window stays', async () => {
  x('wmctrl', '-i', '-c', win);
  await driver.waitFor(async () => (await driver.execute('return window.closes.length')) === 1, 'one request');
  x('wmctrl', '-i', '-c', win);
  await driver.waitFor(async () => (await driver.execute('return window.closes.length')) === 2, 'two requests');
  await sleep(300);
  assert.deepEqual(await driver.execute('return window.closes'), [null, null]);
  assert.ok(mapped(win));
});

test('toggling maximize twice returns the window to its size', async () => {
  const before = size(win);
  assert.deepEqual(await driver.invoke('qelm_toggle_maximize'), { ok: null });
  await until(() => /MAXIMIZED_VERT/.test(netState(win)) && size(win) !== before, 'maximized');
  assert.deepEqual(await driver.invoke('qelm_toggle_maximize'), { ok: null });
  await until(() => !/MAXIMIZED/.test(netState(win)) && size(win) === before, 'restored');
});

test('show brings a hidden, minimized window back, restored and focused', async () => {
  assert.deepEqual(await driver.invoke('qelm_minimize'), { ok: null });
  await until(() => /_NET_WM_STATE_HIDDEN/.test(netState(win)), 'minimized');
  assert.deepEqual(await driver.invoke('qelm_hide'), { ok: null });
  await until(() => !mapped(win), 'hidden');
  assert.deepEqual(await driver.invoke('qelm_show'), { ok: null });
  await until(() => mapped(win) && !/_NET_WM_STATE_HIDDEN/.test(netState(win)), 'shown and restored');
  await until(() => active() === parseInt(win, 10), 'focused');
});

test('hiding the window keeps its last shown position in the saved state', async () => {
  const stateFile = path.join(home, 'config', 'com.qelm80z.launcher', '.window-state.json');
  const savedPosition = () => {
    try {
      const { main } = JSON.parse(fs.readFileSync(stateFile, 'utf8'));
      return [main.x, main.y];
    } catch { return null; }
  };
  // Moved, then saved: an earlier save (from another test's move) must not count as this one.
  x('wmctrl', '-i', '-r', win, '-e', '0,120,90,-1,-1');
  const shown = [120, 90];
  await until(() => savedPosition()?.join() === shown.join(), 'the moved position saved');
  // The state is saved shortly after each change, the file replaced each time: the hide's own save
  // is the first one after the window went unmapped.
  const fileId = () => { try { return fs.statSync(stateFile).ino; } catch { return null; } };
  const before = fileId();
  assert.deepEqual(await driver.invoke('qelm_hide'), { ok: null });
  await until(() => !mapped(win), 'hidden');
  await until(() => fileId() !== before, 'the state saved after the hide');
  assert.deepEqual(savedPosition(), shown);
  assert.deepEqual(await driver.invoke('qelm_show'), { ok: null });
  await until(() => mapped(win), 'shown');
});

test('without a tray host, hiding minimizes the window instead of losing it, and the status says so', async () => {
  tray.stop();
  await until(async () => (await driver.invoke('qelm_status')).ok?.tray_hosted === false, 'the host gone');
  assert.deepEqual(await driver.invoke('qelm_hide'), { ok: null });
  await until(() => /_NET_WM_STATE_HIDDEN/.test(netState(win)), 'minimized');
  assert.deepEqual(await driver.invoke('qelm_show'), { ok: null });
  await until(() => mapped(win) && !/_NET_WM_STATE_HIDDEN/.test(netState(win)), 'shown and restored');
  tray = await startTrayHost();
  await until(async () => (await driver.invoke('qelm_status')).ok?.tray_hosted === true, 'a new host showing the icon');
});

test('attention: the urgency hint on a window in the background; urgent brings it forward', async () => {
  assert.deepEqual(await driver.invoke('qelm_minimize'), { ok: null });
  await until(() => /_NET_WM_STATE_HIDDEN/.test(netState(win)), 'minimized');
  assert.deepEqual(await driver.invoke('qelm_attention', { urgent: false }), { ok: null });
  await until(() => /DEMANDS_ATTENTION/.test(netState(win)), 'the urgency hint');
  assert.match(netState(win), /_NET_WM_STATE_HIDDEN/, 'informational attention leaves the window where it is');

  assert.deepEqual(await driver.invoke('qelm_hide'), { ok: null });
  await until(() => !mapped(win), 'hidden');
  assert.deepEqual(await driver.invoke('qelm_attention', { urgent: true }), { ok: null });
  await until(() => mapped(win) && !/_NET_WM_STATE_HIDDEN/.test(netState(win)), 'shown by urgent attention');
  await until(() => active() === parseInt(win, 10), 'focused');
});

test('when the web process dies, close acts natively again and ends the launcher', async () => {
  const ui = descendants(driver.child.pid).find((pid) => commandOf(pid).startsWith(launcher));
  assert.ok(ui, 'the launcher process');
  const web = descendants(ui).filter((pid) => /WebKitWebProcess/.test(commandOf(pid)));
  assert.ok(web.length > 0, 'the web process');
  web.forEach((pid) => process.kill(pid, 'SIGKILL'));
  await sleep(500);
  x('wmctrl', '-i', '-c', win);
  await until(() => !fs.existsSync(`/proc/${ui}`) || /^Z/.test(fs.readFileSync(`/proc/${ui}/stat`, 'utf8').split(') ')[1]),
              'the launcher ended');
});

test('before the page is ready, closing the window ends the launcher with code 0', async () => {
  // The window is on screen well before the page has loaded its scripts.
  const started = Date.now();
  const launch = spawn(launcher, [], { env, stdio: 'ignore' });
  const exited = new Promise((resolve) => launch.on('exit', (code) => resolve(code)));
  let id;
  await until(() => {
    id = windowsNamed('QELM80Z').find((w) => mapped(w) && x('xdotool', 'getwindowpid', w).trim() === String(launch.pid));
    return id;
  }, 'the window', 20000);
  x('wmctrl', '-i', '-c', id);
  const closedAfter = Date.now() - started;
  const code = await Promise.race([exited, sleep(10000).then(() => 'still running')]);
  if (code === 'still running') launch.kill('SIGKILL');
  assert.equal(code, 0, `closed ${closedAfter} ms after the start`);
});

test('a second launch shows the running window and ends with code 0', async () => {
  // A launcher of its own, started hidden, outside automation (single instance).
  const first = spawn(launcher, ['--hidden'], { env, stdio: 'ignore' });
  try {
    const ownedBy = (pid) => windowsNamed('QELM80Z').filter((id) => x('xdotool', 'getwindowpid', id).trim() === String(pid));
    await until(() => /true/.test(x('gdbus', 'call', '--session', '--dest', 'org.freedesktop.DBus',
                                     '--object-path', '/org/freedesktop/DBus',
                                     '--method', 'org.freedesktop.DBus.NameHasOwner', 'com.qelm80z.launcher')),
                'the first launcher on the session bus', 20000);
    // Nothing tells when the start-up that would show the window is over: it comes right after
    // the name is taken, so a second is ample for a wrongly shown window to be mapped.
    await sleep(1000);
    assert.equal(ownedBy(first.pid).filter(mapped).length, 0, 'started hidden');

    // With or without --hidden, a second launch brings the window forward.
    const second = spawn(launcher, ['--hidden'], { env, stdio: 'ignore' });
    const code = await new Promise((resolve) => second.on('exit', resolve));
    assert.equal(code, 0);
    await until(() => ownedBy(first.pid).filter(mapped).length === 1, 'the first window shown');
    const shown = ownedBy(first.pid).find(mapped);
    await until(() => active() === parseInt(shown, 10), 'the first window focused');
    assert.equal(ownedBy(first.pid).length, 1, 'one window');
    assert.equal(first.exitCode, null, 'the first launcher keeps running');
  } finally {
    first.kill('SIGKILL');
  }
});
