// Going back to a game left under way, in the launcher's real window with the stand-in engine and
// the stand-in game service: the relay loses the engine of a relay game, the engine quits, the
// window offers the game, and going back takes it over and installs its map again first.
//
// Usage: node rejoin.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine qelm80z beside it>
// Needs a display and a session bus (xvfb-run ... dbus-run-session --), and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceDir = path.resolve(here, '../../sim/service');
const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build-client/qelm80z-launcher');
const service = 'http://127.0.0.1:7350';
const appId = 'com.qelm80z.launcher';

let driver;
let home;
let child;

function portFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

async function control(method, route, body) {
  const response = await fetch(`${service}/__test${route}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status}`);
  return response.json();
}

async function registerUser(email, username, password) {
  const response = await fetch(`${service}/v2/account/authenticate/email?create=true&username=${username}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}` },
    body: JSON.stringify({ email, password }),
  });
  assert.equal(response.status, 200, 'registration at the stand-in service');
}

// A store of the page, by its id.
const store = (id) => `document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('${id}')`;
const exists = (selector) => driver.execute('return !!document.querySelector(arguments[0])', [selector]);
const click = (selector) => driver.execute('document.querySelector(arguments[0]).click(); return true;', [selector]);
const typeInto = (selector, value) => driver.execute(
  `const input = document.querySelector(arguments[0]);
   input.value = arguments[1];
   input.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]);

before(async () => {
  assert.ok(await portFree(7350), 'the window test needs 127.0.0.1:7350 for the stand-in service');
  assert.ok(fs.existsSync(path.join(path.dirname(launcher), 'qelm80z')), 'the stand-in engine beside the launcher');
  child = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', '7350', '--test-control'], {
    cwd: serviceDir, stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => { seen += chunk; if (seen.includes('service ready')) resolve(); });
    child.once('exit', (code) => reject(new Error(`the service ended with ${code}: ${seen}`)));
  });
  child.stdout.resume();
  await registerUser('pilot@example.com', 'pilot', 'password1');

  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-rejoin-'));
  const retail = path.join(home, 'ra2');
  fs.mkdirSync(retail);
  fs.writeFileSync(path.join(retail, 'ra2md.mix'), 'stand-in archive');
  const config = path.join(home, 'config', appId);
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'launcher.json'), JSON.stringify({ retail }));
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(() => exists('#auth-account'), 'the sign-in form', 20000);
  await typeInto('#auth-account', 'pilot');
  await typeInto('#auth-password', 'password1');
  await click('button[type=submit]');
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/lobby', 'the lobby', 20000);
  await driver.waitFor(async () => (await driver.execute(`return ${store('game')}.resources.ready;`)) === true, 'the engine ready');
});

after(async () => {
  await driver?.stop();
  child?.kill('SIGTERM');
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

test('a relay game whose engine the relay lost is taken over, with its removed map installed again first', async () => {
  const map = await control('POST', '/maps', { name: 'Snow Pass', players: 2, official: true });
  const game = await control('POST', '/games', {
    players: ['pilot'],
    map: { sha256: map.sha256, scenario: 'snow.map', name: 'Snow Pass' },
    relay: 'ini',
    spawn_extra: '[QelmSim]\nDelayMs=4000\nReplay=no\n',
  });
  const installed = await driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     ${store('game')}.ensureMap(arguments[0]).then(done, (e) => done(String(e)));`, [map.sha256]);
  assert.equal(installed, true);
  const mapFile = path.join(home, 'data', appId, 'maps', `${map.sha256}.map`);
  assert.ok(fs.existsSync(mapFile), 'the map in the map store');

  await driver.execute(`window.__phases = []; const game = ${store('game')}; game.$subscribe(() => window.__phases.push(game.phase)); void game.launch(arguments[0]); return true;`, [game.game_id]);
  await driver.waitFor(async () => (await driver.execute(`return ${store('game')}.phase`)) === 'running', 'the engine running', 20000);
  // The relay loses the engine; then the engine quits while the service keeps the seat.
  await control('PUT', '/active', { user: 'pilot', game_id: game.game_id });
  await driver.waitFor(() => exists('[role=dialog] .rejoin-map'), 'the offer to go back', 30000);
  assert.equal(await driver.execute(`return localStorage.getItem('qelm.engineGone')`), game.game_id);
  assert.equal(await driver.execute(`return document.querySelector('[role=dialog] .rejoin-map').textContent`), 'Snow Pass');

  fs.rmSync(mapFile);
  await driver.execute(`window.__phases = []; return true;`);
  await driver.execute(`[...document.querySelectorAll('[role=dialog] .modal-actions button')].at(-1).click(); return true;`);
  await driver.waitFor(async () => (await driver.execute('return window.__phases')).includes('running'), 'the engine running again', 30000);
  const seen = await control('GET', `/games/${game.game_id}`);
  assert.deepEqual(seen.rejoins.map((r) => r.takeover), [true]);
  assert.ok(fs.existsSync(mapFile), 'the map installed again');
  assert.equal(await driver.execute(`return ${store('game')}.error`), '');
  assert.equal(await exists('[role=dialog] .rejoin-map'), false);
  await driver.waitFor(async () => ['finished', 'idle'].includes(await driver.execute(`return ${store('game')}.phase`)), 'the run ended', 30000);
  assert.equal(await driver.execute(`return ${store('game')}.error`), '');
});
