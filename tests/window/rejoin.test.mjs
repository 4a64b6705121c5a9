// Going back to a game left under way, in the launcher's real window with the stand-in engine and
// the stand-in game service: the relay loses the engine of a relay game, the engine quits, the
// window offers the game, and going back takes it over and installs its map again first.
//
// Usage: node rejoin.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine qelm80z beside it>
// Needs a display and a session bus (xvfb-run ... dbus-run-session --), and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { appId, control, launcherPath, makeProfile, openWindow, pageOf, register, signInThroughForm, startService } from './stack.mjs';

const launcher = launcherPath();

let driver;
let profile;
let home;
let child;

// A store of the page, by its id.
const store = (id) => `document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('${id}')`;
const exists = (selector) => pageOf(driver).exists(selector);

before(async () => {
  assert.ok(fs.existsSync(path.join(path.dirname(launcher), 'qelm80z')), 'the stand-in engine beside the launcher');
  child = await startService();
  await register('pilot@example.com', 'pilot');

  profile = makeProfile('qelm-window-rejoin-', { retail: true });
  home = profile.home;
  driver = await openWindow(profile, launcher);
  await signInThroughForm(driver, 'pilot');
  await driver.waitFor(async () => (await driver.execute(`return ${store('game')}.resources.ready;`)) === true, 'the engine ready');
});

after(async () => {
  await driver?.stop();
  child?.kill('SIGTERM');
  profile?.remove();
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
