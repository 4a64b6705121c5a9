// The web UI's desktop frame in the launcher's real window: the frame the page
// lays out, its drag regions under real pointer input (the native move and the
// double click that maximizes), and the window buttons.
//
// Usage: node desktop_frame.test.mjs <path of qelm80z-launcher>
// Needs a display with a window manager and a session bus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startTrayHost } from './desktop.mjs';
import { configureRetailFolder } from './retail.mjs';
import { Driver } from './webdriver.mjs';

const launcher = path.resolve(process.argv[2] ?? 'build/qelm80z-launcher');
let driver;
let tray;
let home;
let win;

const x = (tool, ...args) => {
  try { return execFileSync(tool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }); } catch { return ''; }
};
const netState = () => x('xprop', '-id', win, '_NET_WM_STATE');
const maximized = () => /_NET_WM_STATE_MAXIMIZED_VERT/.test(netState()) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(netState());
const minimized = () => /_NET_WM_STATE_HIDDEN/.test(netState());
const mapped = (id = win) => /Map State: IsViewable/.test(x('xwininfo', '-id', id));
const geometry = () => {
  const info = x('xwininfo', '-id', win);
  const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1]);
  return { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y'),
           width: number('Width'), height: number('Height') };
};
const active = () => {
  const match = x('xprop', '-root', '_NET_ACTIVE_WINDOW').match(/0x[0-9a-f]+/);
  return match ? parseInt(match[0], 16) : -1;
};

async function until(predicate, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await predicate()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (window state: ${netState().trim()})`);
}

// A point of the page's element `selector` in screen coordinates: `at` picks
// it, as fractions of the element's box or, when above 1, as pixels from its
// left. Where the element is a drag region the element itself must be hit
// there, not one of its children.
// The page must first be laid out at the window's current size: right after
// a maximize or restore the window manager has resized the window, but the
// page may still hold the old layout, whose points lie elsewhere on screen.
async function screenPoint(selector, at = { x: 0.5, y: 0.5 }) {
  await driver.waitFor(async () => {
    const size = await driver.execute('return [innerWidth, innerHeight]');
    const where = geometry();
    return size[0] === where.width && size[1] === where.height;
  }, 'the page laid out at the window size');
  const inPage = await driver.execute(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const box = element.getBoundingClientRect();
     const x = Math.round(box.left + (arguments[1].x > 1 ? arguments[1].x : box.width * arguments[1].x));
     const y = Math.round(box.top + (arguments[1].y > 1 ? arguments[1].y : box.height * arguments[1].y));
     const hit = document.elementFromPoint(x, y);
     const exact = element.hasAttribute('data-qelm-drag-region');
     return { x, y, hit: exact ? hit === element : element.contains(hit), ratio: window.devicePixelRatio };`,
    [selector, at]);
  assert.ok(inPage, `${selector} on the page`);
  assert.ok(inPage.hit, `${selector} at (${inPage.x}, ${inPage.y})`);
  assert.equal(inPage.ratio, 1);
  // The window is undecorated: its client area is the page.
  const where = geometry();
  return { x: where.x + inPage.x, y: where.y + inPage.y };
}

async function pointAt(point) {
  // Not `mousemove --sync`: it waits for a movement that never comes when the
  // pointer is already there.
  x('xdotool', 'mousemove', String(point.x), String(point.y));
  await until(() => x('xdotool', 'getmouselocation').startsWith(`x:${point.x} y:${point.y} `),
              `the pointer at (${point.x}, ${point.y}), window ${JSON.stringify(geometry())}`);
}

// A press near the last one soon after a double click counts as a triple
// click; a user's next double click lands elsewhere, or later.
let last = { x: -100, y: -100, time: 0 };
async function click(selector, { at, count = 1 } = {}) {
  const point = await screenPoint(selector, at);
  const where = geometry();
  const inWindow = { x: point.x - where.x, y: point.y - where.y };
  if (Math.abs(inWindow.x - last.x) <= 5 && Math.abs(inWindow.y - last.y) <= 5) {
    const wait = last.time + 1000 - Date.now();
    if (wait > 0) await sleep(wait);
  }
  await pointAt(point);
  // Held as a hand holds it: long enough for a press in a drag region to
  // start the window manager's move before the button comes up.
  for (let press = 0; press < count; press++) {
    if (press > 0) await sleep(50);
    x('xdotool', 'mousedown', '1');
    await sleep(80);
    x('xdotool', 'mouseup', '1');
  }
  last = { ...inWindow, time: Date.now() };
}

// The second presses of double clicks that reached the page, with the frame's
// class of their target. (The release may land elsewhere: the window changes
// size on the press.)
const recordDoubleClicks = () => driver.execute(
  `if (!window.doubleClicks) {
     document.addEventListener('mousedown', (e) => {
       if (e.detail !== 2) return;
       window.doubleClicks.push([...e.target.classList].find((name) => name.startsWith('desk-')) ?? e.target.className);
     }, true);
   }
   window.doubleClicks = [];`);
const doubleClicks = () => driver.execute('return window.doubleClicks');

const rect = (selector) => driver.execute(
  `const element = document.querySelector(arguments[0]);
   return element && JSON.parse(JSON.stringify(element.getBoundingClientRect()));`, [selector]);

async function bringBack() {
  assert.deepEqual(await driver.invoke('qelm_show'), { ok: null });
  await until(() => mapped() && !minimized() && !maximized(), 'the window shown and restored');
  await until(() => active() === parseInt(win, 10), 'the window focused');
}

before(async () => {
  // A tray host, so that "Move to tray" hides the window rather than minimizing it.
  tray = await startTrayHost();
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-frame-'));
  // A retail folder, so that the engine is ready: without one the first-run screen takes the
  // place of the frame.
  configureRetailFolder(home);
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  await driver.waitFor(async () => driver.execute('return !!document.querySelector(".win-controls")'), 'the page mounted');
  const named = () => x('xdotool', 'search', '--name', '^QELM80Z$').split('\n').filter(Boolean);
  await until(() => named().some((id) => mapped(id)), 'the window on screen');
  win = named().find((id) => mapped(id));
  await until(() => active() === parseInt(win, 10), 'the window focused');
});

after(async () => {
  await driver?.stop();
  tray?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

test('at /login the page runs as the desktop runtime in a bare frame: a 46 px strip with the window buttons', async () => {
  const page = await driver.execute(
    `const strip = document.querySelector('.desk-bare-bar');
     return {
       desktop: document.documentElement.classList.contains('desktop'),
       drag: strip.getAttribute('data-qelm-drag-region'),
       children: [...strip.children].map((child) => child.className),
       buttons: [...strip.querySelectorAll('button')].map((button) => {
         const box = button.getBoundingClientRect();
         return [button.className, box.width, box.height, box.top, box.right];
       }),
       shell: ['.desk-bar', '.desk-status', '.rail'].filter((name) => document.querySelector(name)),
       width: innerWidth,
     };`);
  assert.equal(page.desktop, true);
  assert.equal(page.drag, '');
  assert.deepEqual(page.children, ['win-controls']);
  const right = page.width;
  assert.deepEqual(page.buttons, [['win-min', 46, 46, 0, right - 92], ['win-max', 46, 46, 0, right - 46],
                                  ['win-close', 46, 46, 0, right]]);
  assert.deepEqual(page.shell, [], 'sign-in pages show neither title bar, status bar nor rail');
  const strip = await rect('.desk-bare-bar');
  assert.deepEqual([strip.top, strip.height, strip.width], [0, 46, page.width]);

  // The page itself told the launcher it is ready: the window's own close
  // request now reaches the page, which asks what to do, and the window stays.
  assert.equal(await driver.execute('return document.querySelectorAll(".modal").length'), 0);
  x('wmctrl', '-i', '-c', win);
  await driver.waitFor(async () => driver.execute('return !!document.querySelector(".modal .modal-actions")'),
                       'the close question');
  assert.ok(mapped());
  await driver.execute('document.querySelector(".modal-head button").click()');
  await driver.waitFor(async () => driver.execute('return !document.querySelector(".modal")'), 'the question dismissed');
});

test('a real double click on the sign-in strip maximizes the window, and another restores it', async () => {
  await recordDoubleClicks();
  const before = geometry();
  await click('.desk-bare-bar', { at: { x: 300, y: 0.5 }, count: 2 });
  await until(maximized, 'maximized');
  await until(() => geometry().width > before.width, 'the window grown');
  await driver.waitFor(async () => (await rect('.desk-bare-bar')).width === geometry().width, 'the strip across');
  await click('.desk-bare-bar', { at: { x: 340, y: 0.5 }, count: 2 });
  await until(() => !maximized(), 'restored');
  await until(() => geometry().width === before.width && geometry().height === before.height, 'the old size');
  assert.deepEqual(await doubleClicks(), ['desk-bare-bar', 'desk-bare-bar']);
});

test('pressing in the strip and moving the pointer moves the window', async () => {
  const before = geometry();
  const start = await screenPoint('.desk-bare-bar', { x: 300, y: 0.5 });
  await pointAt(start);
  await driver.execute(
    `window.pressed = false;
     document.addEventListener('mousedown', () => { window.pressed = true; }, { capture: true, once: true });`);
  x('xdotool', 'mousedown', '1');
  try {
    // The move starts once the page's press has reached the launcher.
    await driver.waitFor(async () => driver.execute('return window.pressed'), 'the press on the page');
    await sleep(200);
    for (let step = 1; step <= 6; step++) {
      await pointAt({ x: start.x + step * 20, y: start.y + step * 10 });
      await sleep(30);
    }
  } finally {
    x('xdotool', 'mouseup', '1');
  }
  await until(() => geometry().x === before.x + 120 && geometry().y === before.y + 60,
              `the window moved by (120, 60) from ${JSON.stringify(before)}`);
  assert.ok(!maximized());
});

test('signed out, the other pages show the full frame: title bar 46 px, status bar 30 px, rail 248 px', async () => {
  await driver.execute(
    'document.querySelector("#app").__vue_app__.config.globalProperties.$router.push({ name: "solo" })');
  await driver.waitFor(async () => driver.execute('return !!document.querySelector(".desk-bar")'), 'the title bar');
  assert.equal(await driver.url(), 'app://localhost/solo');
  const frame = await driver.execute(
    `const box = (name) => JSON.parse(JSON.stringify(document.querySelector(name).getBoundingClientRect()));
     return {
       bar: box('.desk-bar'), status: box('.desk-status'), rail: box('.rail'),
       drag: [...document.querySelectorAll('[data-qelm-drag-region]')].map((el) => el.className),
       railSignIn: !!document.querySelector('.rail a[href="/login"]'),
       width: innerWidth, height: innerHeight,
     };`);
  assert.deepEqual([frame.bar.top, frame.bar.height, frame.bar.width], [0, 46, frame.width]);
  assert.deepEqual([frame.status.bottom, frame.status.height, frame.status.width], [frame.height, 30, frame.width]);
  assert.deepEqual([frame.rail.right, frame.rail.width, frame.rail.top, frame.rail.bottom],
                   [frame.width, 248, 46, frame.height - 30]);
  assert.deepEqual(frame.drag, ['desk-bar', 'desk-gap']);
  assert.equal(frame.railSignIn, true, 'the rail offers to sign in');
});

test('in the title bar a double click on the gap toggles maximize; on a tab it does not', async () => {
  await recordDoubleClicks();
  await click('.desk-tab:nth-child(1)', { count: 2 });
  await click('.desk-tab:nth-child(2)', { count: 2 });
  await driver.waitFor(async () => (await doubleClicks()).length === 2, 'the double clicks on the page');
  assert.deepEqual(await doubleClicks(), ['desk-tab', 'desk-tab']);
  await sleep(400);
  assert.ok(!maximized(), 'a double click on a tab leaves the window as it is');
  assert.equal(await driver.url(), 'app://localhost/leaderboard', 'the tabs work as links');

  await click('.desk-gap', { at: { x: 0.3, y: 0.5 }, count: 2 });
  await until(maximized, 'maximized from the gap');
  await driver.waitFor(async () => (await rect('.desk-bar')).width === geometry().width, 'the bar across');
  await click('.desk-gap', { at: { x: 0.6, y: 0.5 }, count: 2 });
  await until(() => !maximized(), 'restored from the gap');
  assert.deepEqual(await doubleClicks(), ['desk-tab', 'desk-tab', 'desk-gap', 'desk-gap']);
});

test('the window buttons minimize, maximize and restore, and close asks, then moves to the tray', async () => {
  await click('.win-min');
  await until(minimized, 'minimized');
  await bringBack();

  await click('.win-max');
  await until(maximized, 'maximized');
  await driver.waitFor(async () => (await rect('.win-close')).right === geometry().width, 'the buttons at the new edge');
  await click('.win-max');
  await until(() => !maximized(), 'restored');

  await click('.win-close');
  await driver.waitFor(async () => driver.execute('return !!document.querySelector(".modal .btn-primary")'),
                       'the close question');
  assert.ok(mapped(), 'the question comes before anything happens to the window');
  await driver.waitFor(async () => (await rect('.modal .btn-primary'))?.width > 0, 'the dialog laid out');
  await click('.modal .btn-primary', { at: { x: 0.5, y: 0.5 } });
  await until(() => !mapped(), 'hidden to the tray');
  assert.equal(await driver.execute('return document.querySelectorAll(".modal").length'), 0);
  assert.equal(await driver.execute('return JSON.parse(localStorage.getItem("qelm.desktop")).closeAction'), 'tray',
               'the choice is remembered');
  await bringBack();
});
