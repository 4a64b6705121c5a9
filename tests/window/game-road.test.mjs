// The game road in the launcher's real window with the stand-in engine beside it and the stand-in
// game service: online games from start to end (replay upload, crash dialog, ending a game, the
// relay's finish report) and the solo page (campaigns, a won mission, a failing probe).
//
// Usage: node game-road.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine qelm80z beside it>
// Needs a display and a session bus (xvfb-run ... dbus-run-session --), and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { appId, control, launcherPath, makeProfile, openWindow, pageOf, register, signInThroughForm, startService } from './stack.mjs';

const launcher = launcherPath();

let driver;
let profile;
let home;
let retail;
let child;

// The page's `game` store, reached through the application's own store registry.
const storeScript = `const app = document.getElementById('app').__vue_app__;
  const game = app.config.globalProperties.$pinia._s.get('game');`;
const gameState = () => driver.execute(`${storeScript} return { phase: game.phase, error: game.error, status: game.status };`);
const launchGame = (gameId) => driver.execute(`${storeScript} void game.launch(arguments[0]); return true;`, [gameId]);
const goTo = (to) => pageOf(driver).goTo(to);
const exists = (selector) => pageOf(driver).exists(selector);
const textOf = (selector) => pageOf(driver).textOf(selector);
const click = (selector) => pageOf(driver).click(selector);
/** Waits until the page offers no game to go back to: a check of the page's own between the run's
 * end and the game's end at the service may have found the game still under way and offered it. */
const noGameOffered = () => driver.waitFor(() => driver.executeAsync(`const done = arguments[arguments.length - 1];
    const rejoin = document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('rejoin');
    rejoin.check().then(() => done(!rejoin.prompting && !rejoin.active));`), 'no game offered');
/** Ends at the service a game whose engine was stopped: it left no report to end it. */
async function endAtService(gameId) {
  await control('POST', `/games/${gameId}/end`);
  await noGameOffered();
}
const idle = async () => driver.waitFor(async () => (await gameState()).phase === 'idle', 'the run reset to idle', 20000);

async function newGame(fields) {
  return control('POST', '/games', { players: ['pilot'], map: { scenario: 'duel.map', name: 'Duel' }, ...fields });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(path.dirname(launcher), 'qelm80z')), 'the stand-in engine beside the launcher');
  child = await startService();
  await register('pilot@example.com', 'pilot');

  profile = makeProfile('qelm-window-game-', { retail: true });
  ({ home, retail } = profile);
  driver = await openWindow(profile, launcher);
  await signInThroughForm(driver, 'pilot');
  await driver.waitFor(async () => (await driver.execute(`${storeScript} return game.resources.ready;`)) === true, 'the engine ready');
});

after(async () => {
  await driver?.stop();
  child?.kill('SIGTERM');
  profile?.remove();
});

test('an online game runs to its end and its replay reaches the service with the same digest', async () => {
  const game = await newGame({ relay: 'ini', spawn_extra: '[QelmSim]\nDelayMs=300\nReplayBytes=50000\nExit=10' });
  await launchGame(game.game_id);
  await driver.waitFor(() => exists('.desk-cover .state-pill.playing'), 'the game cover while running');
  const stored = await driver.waitFor(async () => (await control('GET', `/games/${game.game_id}`)).replay, 'the replay at the service', 20000);
  const kept = fs.readFileSync(path.join(home, 'data', appId, 'replays', `${game.game_id}.json`));
  assert.equal(stored.content_sha256, createHash('sha256').update(kept).digest('hex'));
  assert.equal(kept.length, 50000);
  await idle();
  // The player's report, his launcher's after the engine's win, ended the game at the service.
  await driver.waitFor(async () => (await control('GET', `/games/${game.game_id}`)).state === 'ended', 'the game over at the service');
  await noGameOffered();
});

test('a crashed engine shows its last 12 log lines with the credential line removed', async () => {
  const game = await newGame({ spawn_extra: '[Relay]\nToken=secret-abc\n[QelmSim]\nFloodBytes=4096\nExit=crash' });
  await launchGame(game.game_id);
  await driver.waitFor(() => exists('.modal .crash-log'), 'the crash dialog with the log', 20000);
  const log = await textOf('.crash-log');
  const lines = log.split('\n');
  assert.equal(lines.length, 12, log);
  assert.ok(lines.includes('[removed: this line may hold a credential]'), log);
  assert.ok(!log.includes('secret-abc'), log);
  assert.equal((await gameState()).error, 'engine_failed');
  assert.deepEqual((await control('GET', `/games/${game.game_id}`)).state, 'cancelled');
  await driver.execute(`[...document.querySelectorAll('.modal-actions button')].at(-1).click(); return true;`);
  await driver.waitFor(async () => !(await exists('.modal')), 'the dialog closed');
  assert.equal((await gameState()).phase, 'idle');
});

test('"End game" stops the engine without an error dialog', async () => {
  const game = await newGame({ spawn_extra: '[QelmSim]\nHang=yes\nReplay=no' });
  await launchGame(game.game_id);
  await driver.waitFor(() => exists('.desk-cover .game-stop'), 'the End game button');
  await click('.desk-cover .game-stop');
  await driver.waitFor(() => exists('.modal .btn-danger'), 'the question');
  await click('.modal .btn-danger');
  await driver.waitFor(async () => ['finished', 'idle'].includes((await gameState()).phase), 'the run ended', 20000);
  assert.equal(await exists('.crash-log'), false);
  await idle();
  assert.equal(await exists('.modal .crash'), false);
  assert.equal((await gameState()).error, '');
  // Stopping the engine leaves the game on at the service, which may offer it back; it ends there.
  await endAtService(game.game_id);
});

test('a relay game reports its result to the relay and keeps no replay', async () => {
  const game = await newGame({ relay: 'offline', spawn_extra: '[QelmSim]\nExit=10' });
  await launchGame(game.game_id);
  const seen = await driver.waitFor(async () => {
    const state = await control('GET', `/games/${game.game_id}`);
    return state.finish_reports.length > 0 && state;
  }, 'the finish report', 20000);
  assert.deepEqual(seen.finish_reports.map((r) => r.payload), [{ match_id: game.match_id, result: 'won' }]);
  await idle();
  assert.equal((await control('GET', `/games/${game.game_id}`)).replay, null);
  assert.equal(fs.existsSync(path.join(home, 'data', appId, 'replays', `${game.game_id}.json`)), false);
});

test('a replay that compresses to more than 2 MiB stays on this computer', async () => {
  const game = await newGame({ spawn_extra: '[QelmSim]\nReplayNoise=yes\nReplayBytes=2200000' });
  // The page says when it decides against an upload.
  await driver.execute(`window.__warnings = [];
    const warn = console.warn.bind(console);
    console.warn = (...args) => { window.__warnings.push(args.map(String).join(' ')); warn(...args); };
    return true;`);
  await launchGame(game.game_id);
  await idle();
  assert.equal(fs.statSync(path.join(home, 'data', appId, 'replays', `${game.game_id}.json`)).size, 2200000);
  await driver.waitFor(() => driver.execute('return window.__warnings.includes(arguments[0])', [`replay not uploaded ${game.game_id}`]), 'the upload given up');
  assert.equal((await control('GET', `/games/${game.game_id}`)).replay, null);
});

test('the solo page lists three campaigns and a won mission opens the next one', async () => {
  fs.writeFileSync(path.join(retail, 'sim-spawn.ini'), '[QelmSim]\nExit=10\n');
  try {
    await goTo('/solo');
    await driver.waitFor(async () => (await driver.execute('return document.querySelectorAll(".solo-campaign").length')) === 3, 'three campaigns', 20000);
    const missionState = () => driver.execute(
      `return [...document.querySelectorAll('.solo-campaign')[0].querySelectorAll('.solo-mission')]
         .map((b) => b.className.replace('solo-mission', '').trim() + (b.disabled ? ' shut' : ''))`);
    assert.deepEqual(await missionState(), ['mission-next', 'mission-locked shut', 'mission-locked shut']);
    await click('.solo-campaign .solo-play');
    await driver.waitFor(async () => (await missionState())[1] === 'mission-next', 'mission 2 open', 20000);
    await driver.waitFor(() => exists('.solo-result'), 'the mission result');
    const progress = await driver.execute('return JSON.parse(localStorage.getItem("qelm.campaign.progress"))');
    assert.deepEqual(progress, { allied: ['all01umd.map'] });
    await idle();
  } finally {
    fs.rmSync(path.join(retail, 'sim-spawn.ini'), { force: true });
  }
});

test('a failing probe shows its error on the solo page', async () => {
  fs.writeFileSync(path.join(retail, 'sim-probe.txt'), 'fail\n');
  try {
    await goTo('/leaderboard');
    await driver.waitFor(async () => !(await exists('.solo')), 'the solo page left');
    await goTo('/solo');
    await driver.waitFor(() => exists('.solo .room-banner.warn'), 'the catalogue error', 20000);
    assert.equal(await driver.execute('return document.querySelectorAll(".solo-campaign").length'), 0);
  } finally {
    fs.rmSync(path.join(retail, 'sim-probe.txt'), { force: true });
  }
});
