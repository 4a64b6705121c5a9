// The first-run screen in the launcher's real window, with the stand-in engine beside it and no
// game folder configured: detection finds the game under the home folder, and a folder dropped
// on the window is tested and stored.
//
// Usage: node first-run.test.mjs <path of qelm80z-launcher with the stand-in engine beside it>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build/qelm80z-launcher');

let driver;
let home;
let gameFolder;

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-first-run-'));
  gameFolder = path.join(home, 'Games', 'RA2');
  fs.mkdirSync(gameFolder, { recursive: true });
  fs.writeFileSync(path.join(gameFolder, 'RA2MD.MIX'), 'stand-in archive');
  fs.mkdirSync(path.join(home, 'Empty'));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
});

after(async () => {
  await driver?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

const step = () => driver.execute(`return document.querySelector('.first-run-card')?.dataset.step ?? null`);

/** Drags the folder from a source window onto the launcher's window with real pointer input. */
async function dropFolder(folder) {
  const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' });
  const [win] = xdotool('search', '--name', '^QELM80Z$').trim().split('\n');
  xdotool('windowmove', win, '300', '150');
  const source = spawn('/usr/bin/python3', [path.join(here, 'drag_source.py'), folder], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve) => source.stdout.once('data', resolve));
    await sleep(500);
    xdotool('mousemove', '100', '100');
    xdotool('mousedown', '1');
    for (const [x, y] of [[110, 110], [130, 130], [200, 200], [400, 300], [600, 400], [700, 450], [710, 460]]) {
      xdotool('mousemove', String(x), String(y));
      await sleep(60);
    }
    xdotool('mouseup', '1');
    await sleep(300);
  } finally {
    source.kill();
  }
}

test('detection finds the game folder under the home folder', async () => {
  await driver.waitFor(async () => (await step()) === 'found', 'the folder found', 30000);
  assert.equal(await driver.execute(`return document.querySelector('.first-run-path').textContent`), gameFolder);
  assert.equal(await driver.execute(`return document.querySelector('.first-run-logo').innerHTML`), 'QELM<span>80Z</span>');
});

test('a dropped folder without the game files is refused; the game folder dropped is stored', async () => {
  assert.ok(await driver.execute(`document.querySelector('.first-run-other').click(); return true`));
  await driver.waitFor(async () => (await step()) === 'missing', 'the folder choice');

  await dropFolder(path.join(home, 'Empty'));
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.first-run [role="alert"]')`), 'the wrong-folder alert');
  assert.deepEqual((await driver.invoke('qelm_status')).ok.retail, false);

  await dropFolder(gameFolder);
  await driver.waitFor(async () => !(await driver.execute(`return !!document.querySelector('.first-run')`)), 'the set-up done', 15000);
  const status = (await driver.invoke('qelm_status')).ok;
  assert.equal(status.retail, true);
  assert.equal(status.detail, gameFolder);
});
