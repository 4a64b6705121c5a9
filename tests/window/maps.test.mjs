// Map files dropped on the launcher's real window upload to the stand-in service and are
// installed in the local map store; a file that is no map says why.
//
// Usage: node maps.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeProfile, openWindow, register, service, startService } from './stack.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

let driver;
let profile;
let home;
let child;
let me;

async function mapGet(sha256) {
  const response = await fetch(`${service}/v2/rpc/map.get`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${me.token}` },
    body: JSON.stringify(JSON.stringify({ sha256 })),
  });
  return { status: response.status, body: await response.json() };
}

/** A map file of about 1.5 MiB (two chunks): a small map padded with comment lines. */
function mapFile(name) {
  const lines = [`[Basic]`, `Name=${name}`, `[Map]`, `Size=0,0,90,70`, `Theater=SNOW`, `[Waypoints]`, `0=20020`, `1=40060`];
  for (let i = 0, size = 0; size < 1.5 * 1024 * 1024; i++) {
    lines.push(`; filler line ${i} ${'x'.repeat(60)}`);
    size += lines.at(-1).length + 1;
  }
  return Buffer.from(`${lines.join('\n')}\n`, 'latin1');
}

const toasts = () => driver.execute(`return [...document.querySelectorAll('.toast')].map((t) => t.textContent.trim())`);

before(async () => {
  child = await startService();
  me = await register('mapper@example.com', 'Mapper');

  // With a retail folder: the first-run panel does not stand in for the pages.
  profile = makeProfile('qelm-window-maps-', { retail: true });
  home = profile.home;
  driver = await openWindow(profile);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  const record = JSON.stringify({ token: me.token, refresh: me.refresh_token, remember: true });
  await driver.execute(`localStorage.setItem('qelm.session', arguments[0]); location.assign('/maps')`, [record]);
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.map-drop')`), 'the drop zone', 20000);
});

after(async () => {
  await driver?.stop();
  child?.kill('SIGTERM');
  profile?.remove();
});

test('a dropped map file uploads and is installed; a dropped text file says why', async () => {
  const map = mapFile('Frozen Lake');
  const sha256 = createHash('sha256').update(map).digest('hex');
  const mapPath = path.join(home, 'Frozen Lake.map');
  const textPath = path.join(home, 'notes.txt');
  fs.writeFileSync(mapPath, map);
  fs.writeFileSync(textPath, 'not a map');

  const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' });
  const [win] = xdotool('search', '--name', '^QELM80Z$').trim().split('\n');
  xdotool('windowmove', win, '300', '150');
  const source = spawn('/usr/bin/python3', [path.join(here, 'drag_source.py'), mapPath, textPath], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve) => source.stdout.once('data', resolve));
    await new Promise((resolve) => setTimeout(resolve, 500));
    xdotool('mousemove', '100', '100');
    xdotool('mousedown', '1');
    for (const [x, y] of [[110, 110], [130, 130], [200, 200], [400, 300], [600, 400], [700, 450], [710, 460]]) {
      xdotool('mousemove', String(x), String(y));
      await new Promise((resolve) => setTimeout(resolve, 60));
    }
    xdotool('mouseup', '1');
    await driver.waitFor(async () => (await toasts()).includes('“\u2068Frozen Lake\u2069” uploaded'), 'the upload done', 30000)
      .catch(async (error) => { throw new Error(`${error.message}: ${JSON.stringify(await toasts())}`); });
    await driver.waitFor(async () => (await toasts()).includes('\u2068notes.txt\u2069: Invalid map'), 'the text file refused', 10000);
  } finally {
    source.kill();
  }
  assert.deepEqual(await driver.invoke('qelm_has_map', { sha256 }), { ok: true });
  const stored = fs.readdirSync(home, { recursive: true }).filter((name) => name.endsWith(`${sha256}.map`));
  assert.equal(stored.length, 1);
  assert.ok(fs.readFileSync(path.join(home, stored[0])).equals(map));
  const held = await mapGet(sha256);
  assert.equal(held.status, 200);
  assert.deepEqual(JSON.parse(held.body.payload).name, 'Frozen Lake');
  // The library shows the user's uploads with the new map selected.
  await driver.waitFor(() => driver.execute(`return document.querySelector('.modal h2')?.textContent === 'Frozen Lake'`), 'the new map selected');
});
