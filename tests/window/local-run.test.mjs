// The local run as a new user meets it: the stand-in service started exactly as the run command
// starts it (scripts/lib/local-run.sh: its flags and the engine's environment; no test controls),
// the launcher's real window, and games that end by themselves as played: a room against computer
// players, a room of two users, a quick match of two users and a campaign mission. The second user
// is driven on a raw socket and plays as a launcher does (`playAsLauncher`). No test route ends a
// game. Each step builds on the one before.
//
// Usage: node local-run.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine qelm80z beside it>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 free. QELM_LOCAL_RUN_SHOTS names a folder for the
// screenshots of the window at 1280x800 (result panel, statistics, replay list).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { mapped, processBelow, windowsOf, x } from './desktop.mjs';
import {
  launcherPath, makeProfile, openWindow, pageOf, playAsLauncher, playerSocket, progressLog, register, rpc, signInThroughForm,
  startService,
} from './stack.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const launcher = launcherPath();
const say = progressLog();
const shots = process.env.QELM_LOCAL_RUN_SHOTS ? path.resolve(process.env.QELM_LOCAL_RUN_SHOTS) : null;

/** The run command's stand-in settings for a data folder, read from the one place that defines them. */
function localRunSettings(folder) {
  const read = (name) => execFileSync('bash', ['-c', `. scripts/lib/local-run.sh && local_service_args "$1" && printf '%s\\n' "\${${name}[@]}"`, 'bash', folder], {
    cwd: path.resolve(here, '../..'), encoding: 'utf8',
  }).split('\n').filter(Boolean);
  return { serviceFlags: read('local_service_args'), engineEnv: Object.fromEntries(read('local_engine_env').map((entry) => entry.split(/=(.*)/s).slice(0, 2))) };
}

let serviceProcess;
let stateDir;
let profile;
let driver;
let page;
let me;
let rival;
let build;
let roomId;

const waitFor = (predicate, what, timeoutMs = 20000) => driver.waitFor(predicate, what, timeoutMs);
const js = (script, args) => driver.execute(script, args);
const clickText = (selector, text) => js(
  `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]));
   if (el) el.click(); return !!el;`, [selector, text]);
/** Opens the action menu under `trigger` and picks its item whose text holds `text`. */
async function chooseFromMenu(trigger, text) {
  await waitFor(() => page.exists(trigger), `the menu ${trigger}`);
  await page.click(trigger);
  await waitFor(() => clickText('.popup-item', text), `the menu item "${text}"`);
}
const pluralOk = (text) => !/\b1 (games|plays|players|maps)\b/.test(text);

/** The window's picture at 1280x800, when screenshots are asked for. */
async function shoot(name) {
  if (!shots) return;
  await js('return document.fonts.ready.then(() => true)');
  await new Promise((resolve) => setTimeout(resolve, 400));
  const window = await waitFor(() => windowsOf(processBelow(driver.child.pid, launcher), 'QELM80Z').find(mapped), 'the main window');
  x('import', '-window', window, path.join(shots, `${name}.png`));
  say(`screenshot ${name}.png`);
}

/** Waits for the result panel that a game's end shows by itself; answers its heading. */
async function resultPanel(what, since) {
  const heading = await waitFor(() => page.textOf('.desk-cover .result h2'), `the result panel of ${what}`, 30000);
  say(`${what}: result panel "${heading}" ${((Date.now() - since) / 1000).toFixed(1)} s after the engine's exit`);
  return heading;
}

/** Records every phase the game store takes from now on (a quick run passes "running" between
 * two polls). */
const recordPhases = () => js(`window.__unrecord?.(); window.__phases = [];
  const game = ${page.store('game')};
  window.__sawReplay = false;
  window.__unrecord = game.$subscribe(() => { window.__phases.push(game.phase); window.__sawReplay ||= game.replay; }, { flush: 'sync' });
  return true`);
const phasesSeen = () => js('return window.__phases');

/** The engine run of a game started since `recordPhases`: waits for it to start and to end;
 * answers when it ended. */
async function engineRun(what) {
  await waitFor(async () => (await phasesSeen()).includes('running'), `the engine running ${what}`, 30000);
  await waitFor(async () => {
    const phases = await phasesSeen();
    return phases.lastIndexOf('finished') > phases.indexOf('running') || phases.lastIndexOf('error') > phases.indexOf('running');
  }, `the engine run of ${what} over`, 30000);
  const ended = Date.now();
  assert.equal(await js(`return ${page.store('game')}.error`), '', 'no launch or engine error');
  return ended;
}

before(async () => {
  assert.ok(fs.existsSync(path.join(path.dirname(launcher), 'qelm80z')), 'the stand-in engine beside the launcher');
  stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-local-run-state-'));
  const settings = localRunSettings(stateDir);
  // As scripts/run.sh starts it, with a fresh data folder.
  serviceProcess = await startService(settings.serviceFlags, { control: false, env: { QELM_SESSION_KEY: 'local-run-test-session-key' } });
  profile = makeProfile('qelm-window-local-run-', { retail: true });
  Object.assign(profile.env, settings.engineEnv);
  if (shots) fs.mkdirSync(shots, { recursive: true });
  say(`service started with ${settings.serviceFlags.join(' ')}; launcher with ${Object.keys(settings.engineEnv).join(' ')}`);
});

after(async () => {
  await driver?.stop();
  serviceProcess?.kill('SIGTERM');
  profile?.remove();
  if (stateDir) fs.rmSync(stateDir, { recursive: true, force: true });
});

test('1. a room against computer players ends by itself: result, statistics, replay, map figures, the room open again', async () => {
  me = await register('newcomer@example.com', 'Newcomer');
  driver = await openWindow(profile, launcher);
  page = pageOf(driver);
  await waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  await driver.call('POST', '/window/rect', { width: 1280, height: 800 });
  await js('window.__leaving = true; localStorage.setItem("qelm.locale", "en"); location.reload()');
  await waitFor(() => js('return !window.__leaving && !!document.querySelector("#auth-account")'), 'the sign-in page in English');
  await signInThroughForm(driver, 'Newcomer');
  build = (await driver.invoke('qelm_build_identity')).ok;

  assert.equal(await clickText('button', 'Create room'), true);
  await waitFor(() => js(`const b = document.querySelector('.create-room button[type=submit]'); return !!b && !b.disabled`), 'a map chosen in the dialog');
  await page.click('.create-room button[type=submit]');
  await waitFor(async () => (await page.path()).startsWith('/rooms/'), 'the new room');
  roomId = (await page.path()).slice('/rooms/'.length);
  await chooseFromMenu('tr.seat-open button[aria-haspopup=menu]', 'Hard');
  await waitFor(() => page.exists('tr.seat-ai'), 'a computer player seated');
  await waitFor(() => js(`const b = document.querySelector('.room-start'); return !!b && !b.disabled && ${page.store('room')}.blockers.length === 0`), 'the start button');
  say(`room ${roomId} with a computer player`);

  await recordPhases();
  await page.click('.room-start');
  const ended = await engineRun('the room game');
  assert.equal(await resultPanel('the room game', ended), 'Win');
  assert.ok(Date.now() - ended < 8000, 'the result within a few seconds of the engine\'s exit');
  const players = await js(`return [...document.querySelectorAll('.result-players li')].map((li) => [...li.querySelectorAll('span:not(.avatar)')].map((span) => span.textContent.trim()).join(' '))`);
  assert.deepEqual(players, ['Newcomer Win', 'AI (Hard) Loss']);
  // The user's own report ended the game, so his replay may land after the panel read the game:
  // the panel offers it once it has.
  await waitFor(() => js(`return [...document.querySelectorAll('.result-actions button')].some((b) => b.textContent.trim() === 'Watch replay')`),
    'the result panel offering the replay');
  await shoot('result-panel');
  const gameId = await js(`return ${page.store('lastGame')}.id`);
  const mapName = await js(`return ${page.store('lastGame')}.result.map_name`);

  assert.equal(await clickText('.result-actions button', 'View stats'), true);
  const row = `.games-table tr[data-game="${gameId}"]`;
  await waitFor(() => page.exists(row), 'the game in the statistics');
  const cards = await js(`return Object.fromEntries([...document.querySelectorAll('.stat-card')].map((c) => [c.dataset.card, c.querySelector('strong').textContent.trim()]))`);
  assert.equal(cards.games, '1');
  assert.equal(cards.record, '1/0/0');
  assert.match(await page.textOf(`${row} .game-players`), /AI \(Hard\)/);
  assert.match(await page.textOf('.page'), /1 game · 100% win rate/);
  assert.ok(pluralOk(await page.textOf('.page')), 'a count of one in its singular form');
  assert.ok(await page.exists(`${row} td.end button`), 'the replay offered in the statistics');
  await shoot('statistics');

  await page.goTo('/replays');
  const replayRow = `.replay-row[data-game="${gameId}"]`;
  await waitFor(() => page.exists(replayRow), 'the replay in the list');
  await shoot('replays');
  await recordPhases();
  assert.equal(await clickText(`${replayRow} button`, 'Play'), true);
  await engineRun('the replay');
  assert.equal(await js('return window.__sawReplay'), true, 'the run was the replay');
  say('statistics count the game; the replay is listed and plays');

  await page.goTo('/maps');
  await waitFor(() => clickText('.library-card', mapName), 'the map in the library');
  const card = await js(`return [...document.querySelectorAll('.library-card')].find((c) => c.textContent.includes(arguments[0])).textContent`, [mapName]);
  assert.match(card, /\b1 play\b/);
  const facts = await waitFor(() => js(`const dl = document.querySelector('.library-facts'); return dl && Object.fromEntries([...dl.querySelectorAll('dt')].map((dt) => [dt.textContent.trim(), dt.nextElementSibling.textContent.trim()]))`), 'the map details');
  assert.equal(facts.Games, '1');
  assert.notEqual(facts['Last played'], 'Never');
  say(`map "${mapName}": 1 play, details agree`);

  await page.goTo(`/rooms/${roomId}`);
  await waitFor(() => js(`return ${page.store('room')}.room?.phase === 'open'`), 'the room open again');
  await waitFor(() => js(`const b = document.querySelector('.room-start'); return !!b && !b.disabled`), 'the room ready for another game');
  say('the room is open for another game');
});

test('2. a room of two users: the game ends by itself once both reported, and each has his result', async () => {
  rival = await register('rival@example.com', 'Rival');
  await clickText('tr.seat-ai button', 'Remove');
  await waitFor(() => js('return !document.querySelector("tr.seat-ai")'), 'the computer player removed');
  const bot = await playerSocket(rival.token);
  await bot.joinRoom(roomId, build);
  const map = await js(`return ${page.store('room')}.room.map.sha256`);
  bot.send(5, { sha256: map, status: 'installed' });
  await waitFor(() => bot.states.some((s) => s.map_status?.[rival.id] === 'installed'), 'the rival\'s map');
  bot.send(4, { ready: true, revision: bot.states.at(-1).revision, build, map_sha256: map });
  await waitFor(() => js(`const b = document.querySelector('.room-start'); return !!b && !b.disabled && ${page.store('room')}.blockers.length === 0`), 'everyone ready');

  await recordPhases();
  await page.click('.room-start');
  const started = await waitFor(() => bot.states.find((s) => s.phase === 'connecting'), 'the game started for the rival');
  const rivalPlays = playAsLauncher(rival, started.game_id);
  const ended = await engineRun('the game of two users');
  assert.equal(await rivalPlays, 'lost');
  assert.equal(await resultPanel('the game of two users', ended), 'Win');
  await waitFor(() => bot.messages.some((m) => m.match_data?.op_code === '106'), 'the rival told of the end');
  const [rivalGame] = (await rpc(rival.token, 'stats.history', { user_id: '', before: 0, limit: 1 })).games;
  assert.deepEqual([rivalGame.game_id, rivalGame.status, rivalGame.result?.outcome], [started.game_id, 'finished', 'loss']);
  await waitFor(() => bot.states.at(-1)?.phase === 'open', 'the room open again');
  assert.equal(await clickText('.result-actions button', 'Close'), true);
  await js(`${page.store('room')}.leave(); return true`);
  bot.close();
  say('both users have their result; the room opened again');
});

test('3. a quick match of two users plays its game and ends by itself', async () => {
  const bot = await playerSocket(rival.token);
  await page.goTo('/lobby');
  await waitFor(() => page.exists('.quick-start .desk-seg'), 'the quick start');
  await js(`document.querySelectorAll('.quick-start .desk-seg')[0].querySelectorAll('button')[1].click(); return true`);
  await waitFor(() => js(`const b = document.querySelector('.quick-start > button.btn-primary'); return !!b && !b.disabled`), 'the search button');
  await page.click('.quick-start > button.btn-primary');
  await waitFor(() => js(`return !!${page.store('matchmaking')}.ticket`), 'the user searching');
  const ticket = await bot.request({ matchmaker_add: { min_count: 2, max_count: 2, query: '*', string_properties: { queue: '1v1', build }, numeric_properties: { rating: 1500 } } });
  assert.ok(ticket.matchmaker_ticket?.ticket, JSON.stringify(ticket));
  const matched = await waitFor(() => bot.messages.find((m) => m.matchmaker_matched)?.matchmaker_matched, 'the match');
  await waitFor(() => page.exists('.modal .match-count'), 'the match found dialog');
  await page.click('.modal-actions .btn-primary');
  await bot.joinRoom(matched.match_id, build);
  await waitFor(async () => (await page.path()) === `/rooms/${matched.match_id}`, 'the ranked room');
  const ranked = await waitFor(() => bot.states.findLast((s) => s.mode === 'ranked' && s.members.length === 2), 'both in the ranked room');
  bot.send(5, { sha256: ranked.map.sha256, status: 'installed' });
  bot.send(4, { ready: true, revision: ranked.revision, build, map_sha256: ranked.map.sha256 });
  await waitFor(() => js(`const b = document.querySelector('.room-ready'); return !!b && !b.disabled`), 'the ready button', 30000);
  await recordPhases();
  await page.click('.room-ready');
  const started = await waitFor(() => bot.states.find((s) => s.mode === 'ranked' && s.phase === 'connecting'), 'the match\'s game started', 30000);
  const rivalPlays = playAsLauncher(rival, started.game_id);
  const ended = await engineRun('the quick match');
  const rivalResult = await rivalPlays;
  const heading = await resultPanel('the quick match', ended);
  assert.equal(heading, rivalResult === 'lost' ? 'Win' : 'Loss', 'one side won, the other lost');
  assert.match(await page.textOf('.desk-cover .result .hint'), /1v1/);
  assert.equal(await page.textOf('.result-actions .btn-primary'), 'Play again');
  const [rivalGame] = (await rpc(rival.token, 'stats.history', { user_id: '', before: 0, limit: 1 })).games;
  assert.deepEqual([rivalGame.game_id, rivalGame.queue, rivalGame.status], [started.game_id, '1v1', 'finished']);
  assert.equal(await clickText('.result-actions button', 'Close'), true);
  bot.close();
  say(`the quick match ended by itself: ${heading} for the user, ${rivalResult} for the rival`);
});

test('4. a campaign mission ends won and is marked done', async () => {
  await page.goTo('/solo');
  await waitFor(() => page.exists('.solo-campaign .solo-play'), 'the campaigns');
  await js(`window.__campaign = document.querySelector('.solo-campaign').dataset.campaign; return true`);
  await recordPhases();
  await page.click('.solo-campaign .solo-play');
  await engineRun('the mission');
  await waitFor(async () => (await page.textOf('.solo-result')) === 'Mission accomplished', 'the mission\'s result');
  await waitFor(() => js(`return document.querySelector('.solo-campaign[data-campaign="' + window.__campaign + '"] .solo-mission')?.classList.contains('mission-done')`), 'mission 1 marked done');
  assert.match(await page.textOf('.solo-campaign .hint'), /^Progress 1\//);
  say('the mission was won and is marked done');
});
