// The last game and its replay in the launcher's real window with the stand-in engine beside it:
// a game played to its end shows its result, its replay plays again and is listed, a replay is
// saved unpacked through the system's save chooser (driven with xdotool), and a cancelled
// chooser is no failure.
//
// Usage: node replays.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine beside it>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { control, makeProfile, openWindow, playAsLauncher, register, startService } from './stack.mjs';

const replayText = '{"engine":"stand-in","frames":[[0,"start"],[1,"end"]]}';

let driver;
let profile;
let home;
let child;
let me;
let rival;
let mapSha;

const x = (...args) => execFileSync(args[0], args.slice(1), { encoding: 'utf8' });
const activeWindowName = () => {
  try {
    return x('xdotool', 'getactivewindow', 'getwindowname').trim();
  } catch {
    return '';
  }
};

function game(id, me, rival) {
  return {
    game_id: id,
    status: 'finished',
    started_at: '2026-01-01T10:00:00Z',
    finished_at: '2026-01-01T10:14:30Z',
    map_name: 'Snow Pass',
    map_sha256: 'a'.repeat(64),
    mode: 'normal',
    players: [
      { user_id: me.id, name: me.name, result: { outcome: 'win' } },
      { user_id: rival.id, name: rival.name, result: { outcome: 'loss' } },
    ],
  };
}

/** Waits for the save chooser to take the focus from the main window. */
async function chooser() {
  await driver.waitFor(() => {
    const name = activeWindowName();
    return name !== '' && name !== 'QELM80Z';
  }, 'the save chooser', 15000);
}

const clickDownload = () => driver.execute(`document.querySelector('.replay-row[data-game="g1"] .btn-ghost').click()`);
const errorToasts = () => driver.execute(`return [...document.querySelectorAll('.toast')].filter((t) => /error/.test(t.className)).map((t) => t.textContent)`);

before(async () => {
  child = await startService();

  me = await register('me@example.com', 'Commander');
  rival = await register('rival@example.com', 'Rival');
  await control('POST', '/history', { games: [game('g1', me, rival)] });
  await control('POST', '/replays', { game_id: 'g1', data: gzipSync(replayText).toString('base64url') });
  mapSha = (await control('POST', '/maps', { name: 'Snow Pass', players: 2, public: true })).sha256;

  // A retail folder, so that the engine is ready.
  profile = makeProfile('qelm-window-replays-', { retail: true });
  home = profile.home;
  driver = await openWindow(profile);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  const record = JSON.stringify({ token: me.token, refresh: me.refresh_token, remember: true });
  await driver.execute(`localStorage.setItem('qelm.session', arguments[0]); location.assign('/stats')`, [record]);
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.games-table tr[data-game="g1"]')`), 'the statistics page', 20000);
});

after(async () => {
  await driver?.stop();
  child?.kill('SIGTERM');
  profile?.remove();
});

// A store of the page, by its id.
const store = (id) => `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('${id}')`;

test('a game played to its end shows its result, and its replay plays in the engine', async () => {
  const created = await control('POST', '/games', {
    players: ['Commander', 'Rival'],
    map: { sha256: mapSha, scenario: 'snow.map', name: 'Snow Pass' },
    relay: 'ini',
    spawn_extra: '[QelmSim]\nExit=10\n',
  });
  const gameId = created.game_id;
  // The room starts the game: the page remembers it and launches the engine.
  const installed = await driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     ${store('game')}.ensureMap(arguments[0]).then(done, (e) => done(String(e)));`, [mapSha]);
  assert.equal(installed, true);
  await driver.execute(`${store('lastGame')}.started(arguments[0]); void ${store('game')}.launch(arguments[0])`, [gameId]);
  // The engine wins; the launcher reports it and uploads the replay; the rival's launcher reports
  // his loss, and with both results in the game is over.
  await driver.waitFor(async () => {
    const seen = await control('GET', `/games/${gameId}`);
    return seen.replay !== null && seen.finish_reports.some((r) => r.payload.result === 'won');
  }, 'the result report and the replay upload', 20000);
  assert.equal(await playAsLauncher(rival, gameId, { exit: 11 }), 'lost');
  assert.equal((await control('GET', `/games/${gameId}`)).state, 'ended');

  await driver.waitFor(() => driver.execute(`return document.querySelector('.desk-cover .result h2')?.textContent`), 'the result panel', 20000);
  assert.equal(await driver.execute(`return document.querySelector('.desk-cover .result h2').textContent`), 'Win');
  const players = await driver.execute(`return [...document.querySelectorAll('.result-players li')].map((li) => li.textContent.replace(/\\s+/g, ' ').trim())`);
  assert.equal(players.length, 2);
  const buttons = await driver.execute(`return [...document.querySelectorAll('.result-actions button')].map((b) => b.textContent.trim())`);
  assert.deepEqual(buttons, ['Back to the lobby', 'Watch replay', 'View stats', 'Close']);

  await driver.execute(`window.__phases = []; const game = ${store('game')}; game.$subscribe(() => window.__phases.push(game.phase + (game.replay ? ':replay' : '')))`);
  await driver.execute(`[...document.querySelectorAll('.result-actions button')].find((b) => b.textContent.includes('Watch')).click()`);
  await driver.waitFor(async () => (await driver.execute('return window.__phases')).includes('finished:replay'), 'the replay run', 20000);
  const phases = await driver.execute('return window.__phases');
  assert.ok(phases.includes('running:replay'), JSON.stringify(phases));
  assert.equal(await driver.execute(`return ${store('game')}.error`), '');
  assert.equal(await driver.execute(`return !!document.querySelector('.desk-cover .result')`), false);

  await driver.execute(`location.assign('/replays')`);
  await driver.waitFor(() => driver.execute(`return document.querySelectorAll('.replay-row').length`), 'the replay list', 20000);
  const listed = await driver.execute(`return [...document.querySelectorAll('.replay-row')].map((row) => row.dataset.game)`);
  assert.deepEqual(listed, [gameId, 'g1']);
});

test('the replay is listed with the other player, and saved unpacked where the user types', async () => {
  const row = await driver.execute(`return document.querySelector('.replay-row[data-game="g1"]').textContent`);
  assert.match(row, /Rival.*Snow Pass · Standard game.*14:30.*Win/);
  const target = path.join(home, 'saved', 'my replay.json');
  fs.mkdirSync(path.dirname(target));
  await clickDownload();
  await chooser();
  x('xdotool', 'key', '--clearmodifiers', 'ctrl+a');
  x('xdotool', 'type', '--delay', '15', target);
  x('xdotool', 'key', '--clearmodifiers', 'Return');
  await driver.waitFor(() => fs.existsSync(target) && fs.readFileSync(target, 'utf8') === replayText, 'the saved replay', 15000);
  assert.deepEqual(await errorToasts(), []);
});

test('Escape cancels the chooser: the command answers false and the page shows nothing', async () => {
  const answer = driver.invoke('qelm_save_file', { name: 'qelm80z-g1.json', bytes: [1, 2, 3] });
  await chooser();
  x('xdotool', 'key', 'Escape');
  assert.deepEqual(await answer, { ok: false });

  await driver.waitFor(async () => activeWindowName() === 'QELM80Z', 'the main window again');
  await clickDownload();
  await chooser();
  x('xdotool', 'key', 'Escape');
  await driver.waitFor(async () => activeWindowName() === 'QELM80Z', 'the main window again');
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(await errorToasts(), []);
  assert.deepEqual(fs.readdirSync(path.join(home, 'saved')), ['my replay.json']);
});
