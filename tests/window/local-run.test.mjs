// The local run as a new user meets it: the stand-in service started exactly as the run command
// starts it (scripts/lib/local-run.sh: its flags and the engine's environment; no test controls),
// the launcher's real window, and games that end by themselves as played: a room against computer
// players, a room of two users, a quick match of two users and a campaign mission. In the room of
// two users the second user has a launcher window of his own; in the quick match he is driven on a
// raw socket and plays as a launcher does (`playAsLauncher`). No test route ends a game. Then the user makes a friend in the rail and writes with him, and the run is restarted as
// a person restarts it (the launcher quit through its window or ended from outside, the service
// stopped as the run command stops it or killed): the window shows everything again with the same
// figures. Each step builds on the one before.
//
// Usage: node local-run.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine qelm80z beside it>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 free. QELM_LOCAL_RUN_SHOTS names a folder for the
// screenshots of the windows at 1280x800 (result panel, statistics, replay list, the second user's
// result panel; after the restart the statistics, the replay list and the friends rail with the
// conversation open).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  conversationLines, endLauncher, localRunSettings, mapFigures, openConversation, quitThroughWindow, replayRows, rivalWrites, shootWindow,
  statisticsFigures, userWrites,
} from './local-run-window.mjs';
import {
  launcherPath, makeProfile, openWindow, pageOf, playAsLauncher, playerSocket, progressLog, register, rest, rpc, signInThroughForm,
  startService, stopService,
} from './stack.mjs';

const launcher = launcherPath();
const say = progressLog();
const shots = process.env.QELM_LOCAL_RUN_SHOTS ? path.resolve(process.env.QELM_LOCAL_RUN_SHOTS) : null;
/** The games of the user's history: the room against a computer player, the room of two users
 * and the quick match (a campaign mission is no game of the service). */
const gamesPlayed = 3;

let serviceProcess;
let stateDir;
let profile;
let driver;
let page;
let me;
let rival;
let build;
let roomId;
let settings;
/** What the restart must keep, as the window showed it before. */
let kept;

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
  await shootWindow(driver, launcher, shots, name);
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

/** Starts the stand-in service as scripts/run.sh does: in a process group of its own, with the
 * data folder's session key. */
const startLocalService = () => startService(settings.serviceFlags, {
  control: false, stoppable: true, env: { QELM_SESSION_KEY: 'local-run-test-session-key' },
});

before(async () => {
  assert.ok(fs.existsSync(path.join(path.dirname(launcher), 'qelm80z')), 'the stand-in engine beside the launcher');
  stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-local-run-state-'));
  settings = localRunSettings(stateDir);
  // As scripts/run.sh starts it, with a fresh data folder.
  serviceProcess = await startLocalService();
  profile = makeProfile('qelm-window-local-run-', { retail: true });
  Object.assign(profile.env, settings.engineEnv);
  if (shots) fs.mkdirSync(shots, { recursive: true });
  say(`service started with ${settings.serviceFlags.join(' ')}; launcher with ${Object.keys(settings.engineEnv).join(' ')}`);
});

after(async () => {
  await driver?.stop();
  if (serviceProcess) await stopService(serviceProcess);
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

test('2. a room of two users, each in his own launcher: the game ends by itself once both reported, and each window shows its result', async () => {
  rival = await register('rival@example.com', 'Rival');
  const rivalProfile = makeProfile('qelm-window-local-run-rival-', { retail: true });
  Object.assign(rivalProfile.env, settings.engineEnv);
  const rivalDriver = await openWindow(rivalProfile, launcher);
  try {
    const rivalPage = pageOf(rivalDriver);
    const rivalJs = (script, args) => rivalDriver.execute(script, args);
    await rivalDriver.waitFor(async () => (await rivalDriver.url()) === 'app://localhost/login', 'the rival\'s window at /login', 20000);
    await rivalJs('window.__leaving = true; localStorage.setItem("qelm.locale", "en"); location.reload()');
    await rivalDriver.waitFor(() => rivalJs('return !window.__leaving && !!document.querySelector("#auth-account")'), 'the rival\'s sign-in page in English', 20000);
    await rivalDriver.call('POST', '/window/rect', { width: 1280, height: 800 });
    await signInThroughForm(rivalDriver, 'Rival');

    await clickText('tr.seat-ai button', 'Remove');
    await waitFor(() => js('return !document.querySelector("tr.seat-ai")'), 'the computer player removed');
    // The rival finds the room in his lobby and joins it with its Join button.
    const join = `[...document.querySelectorAll('tr[data-room="${roomId}"] td.end button')].find((b) => !b.disabled)`;
    await rivalDriver.waitFor(() => rivalJs(`return !!${join}`), 'the room in the rival\'s lobby', 20000);
    await rivalJs(`${join}.click(); return true`);
    await rivalDriver.waitFor(async () => (await rivalPage.path()) === `/rooms/${roomId}`, 'the rival in the room', 20000);
    await rivalDriver.waitFor(() => rivalJs(`const b = document.querySelector('.room-ready'); return !!b && !b.disabled`), 'the rival\'s ready button', 30000);
    await rivalPage.click('.room-ready');
    await waitFor(() => js(`const b = document.querySelector('.room-start'); return !!b && !b.disabled && ${page.store('room')}.blockers.length === 0`), 'everyone ready', 30000);

    await recordPhases();
    await rivalJs(`window.__phases = []; const game = ${rivalPage.store('game')};
      window.__unrecord = game.$subscribe(() => window.__phases.push(game.phase), { flush: 'sync' }); return true`);
    await page.click('.room-start');
    const ended = await engineRun('the game of two users');
    assert.equal(await resultPanel('the game of two users', ended), 'Win');
    await rivalDriver.waitFor(async () => (await rivalJs('return window.__phases')).includes('running'), 'the rival\'s engine running', 30000);
    const rivalHeading = await rivalDriver.waitFor(() => rivalPage.textOf('.desk-cover .result h2'), 'the rival\'s result panel', 30000);
    assert.equal(rivalHeading, 'Loss');
    if (shots) {
      await shootWindow(rivalDriver, launcher, shots, 'rival-result-panel');
      say('screenshot rival-result-panel.png');
    }
    assert.equal(await rivalJs(`return ${rivalPage.store('game')}.error`), '', 'no launch or engine error for the rival');
    const [rivalGame] = (await rpc(rival.token, 'stats.history', { user_id: '', before: 0, limit: 1 })).games;
    const gameId = await js(`return ${page.store('lastGame')}.id`);
    assert.deepEqual([rivalGame.game_id, rivalGame.status, rivalGame.result?.outcome], [gameId, 'finished', 'loss']);
    await waitFor(() => js(`return ${page.store('room')}.room?.phase === 'open'`), 'the room open again');
    assert.equal(await clickText('.result-actions button', 'Close'), true);
    await js(`${page.store('room')}.leave(); return true`);
    say('both launchers show their result; the room opened again');
  } finally {
    await rivalDriver.stop();
    rivalProfile.remove();
  }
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

/** Starts the launcher again on the same profile: the remembered sign-in takes it to the lobby. */
async function openLauncherAgain() {
  driver = await openWindow(profile, launcher);
  page = pageOf(driver);
  await waitFor(async () => (await driver.url()) === 'app://localhost/lobby', 'the lobby with the remembered sign-in', 30000);
  await driver.call('POST', '/window/rect', { width: 1280, height: 800 });
}

/** The service stopped with `signal` and started again with the same arguments and data folder. */
async function restartService(signal) {
  await stopService(serviceProcess, signal);
  serviceProcess = await startLocalService();
}

/** What the window shows of the games played, checked against what it showed before the restart;
 * `shotPrefix` names the screenshots taken on the way. Ends on the replay list. */
async function checkGamesKept(shotPrefix) {
  const statistics = await statisticsFigures(driver, gamesPlayed);
  assert.deepEqual(statistics, kept.statistics, 'the statistics as before');
  if (shotPrefix) await shoot(`${shotPrefix}-statistics`);
  for (const [name, figures] of Object.entries(kept.maps)) assert.deepEqual(await mapFigures(driver, name), figures, `the figures of ${name} as before`);
  const replays = await replayRows(driver, kept.replays.length);
  assert.deepEqual(replays, kept.replays, 'the replay list as before');
  if (shotPrefix) await shoot(`${shotPrefix}-replays`);
}

test('5. a friend made in the rail and a conversation both ways; what the window shows before a restart', async () => {
  await page.goTo('/lobby');
  await waitFor(() => page.exists('.rail-add input'), 'the rail\'s add field');
  // The user asks in the rail; the rival's launcher adds him back, which makes them friends.
  await page.typeInto('.rail-add input', 'Rival');
  await page.click('.rail-add button[type=submit]');
  await waitFor(() => js(`return ${page.store('social')}.relation(arguments[0]) === 'sent'`, [rival.id]), 'the friend request sent');
  const asked = await rest('GET', '/v2/friend', { token: rival.token });
  assert.deepEqual(asked.friends.map((f) => [f.user.username, f.state]), [['Newcomer', 2]], 'the rival has the request');
  await rest('POST', `/v2/friend?ids=${me.id}&`, { token: rival.token });
  await openConversation(driver, 'Rival');

  const socket = await playerSocket(rival.token);
  const joined = await socket.request({ channel_join: { target: me.id, type: 2, persistence: true, hidden: false } });
  assert.ok(joined.channel?.id, JSON.stringify(joined));
  await userWrites(driver, socket, 'gl hf, that was quick');
  await rivalWrites(driver, socket, joined.channel.id, 'gg! my AI friend lost too');
  await userWrites(driver, socket, 'rematch on Desert Oasis tomorrow?');
  await rivalWrites(driver, socket, joined.channel.id, 'deal, same time');
  socket.close();
  const lines = await conversationLines(driver);
  assert.deepEqual(lines, ['Newcomer: gl hf, that was quick', 'Rival: gg! my AI friend lost too',
    'Newcomer: rematch on Desert Oasis tomorrow?', 'Rival: deal, same time']);

  const statistics = await statisticsFigures(driver, gamesPlayed);
  assert.deepEqual(statistics.cards[0], ['games', 'Games', String(gamesPlayed)]);
  assert.ok(statistics.rows.some((row) => row.computer.includes('AI (Hard)')), 'the computer player among the opponents');
  const replays = await replayRows(driver, statistics.rows.filter((row) => row.replay).length);
  assert.ok(replays.length >= 1, 'the room game\'s replay listed');
  const maps = {};
  for (const name of new Set(statistics.rows.map((row) => row.cells[1]))) maps[name] = await mapFigures(driver, name);
  const plays = Object.values(maps).reduce((sum, map) => sum + Number(map.facts.Games), 0);
  assert.equal(plays, gamesPlayed, 'each game counted once on its map');
  kept = { statistics, replays, maps, lines };
  say(`before the restart: ${JSON.stringify(statistics.cards)}; ${replays.length} replays; maps ${JSON.stringify(maps)}`);
});

test('6. the run restarted as a person does (quit through the window, the service stopped as the run command stops it): everything again, same figures', async () => {
  await quitThroughWindow(driver, launcher);
  await driver.stop();
  await restartService('SIGTERM');
  await openLauncherAgain();
  say('launcher quit, service stopped with SIGTERM, both started again');

  await checkGamesKept(shots && 'after-restart');
  // The replay still plays: the stand-in engine runs it.
  await recordPhases();
  assert.equal(await clickText(`.replay-row[data-game="${kept.replays.at(-1).game}"] button`, 'Play'), true);
  await engineRun('the replay after the restart');
  assert.equal(await js('return window.__sawReplay'), true, 'the run was the replay');

  await page.goTo('/solo');
  await waitFor(() => js(`return !!document.querySelector('.solo-campaign .solo-mission.mission-done')`), 'the mission still marked done');

  await page.goTo('/stats');
  await openConversation(driver, 'Rival');
  await waitFor(async () => (await conversationLines(driver)).length === kept.lines.length, 'the conversation\'s lines');
  assert.deepEqual(await conversationLines(driver), kept.lines);
  await shoot('after-restart-friends');
  say('statistics, replays, map figures, the mission, the friend and the conversation as before');
});

test('7. lines written just before the service is killed, and while the launcher is closed, are there after the restart', async () => {
  let socket = await playerSocket(rival.token);
  let joined = await socket.request({ channel_join: { target: me.id, type: 2, persistence: true, hidden: false } });
  await userWrites(driver, socket, 'one more before I go');
  // Answered after the user's line: both are on disk once the answer is in.
  await rivalWrites(driver, socket, joined.channel.id, 'bye');
  socket.close();
  assert.equal((await conversationLines(driver)).length, 6);

  // Ctrl+C in the run command's terminal; the service is killed before its trap could stop it.
  await endLauncher(driver, launcher, 'SIGINT');
  await driver.stop();
  await restartService('SIGKILL');
  // The friend writes while the user's launcher is closed.
  socket = await playerSocket(rival.token);
  joined = await socket.request({ channel_join: { target: me.id, type: 2, persistence: true, hidden: false } });
  const written = await socket.request({ channel_message_send: { channel_id: joined.channel.id, content: JSON.stringify({ text: 'ping me when you are back' }) } });
  assert.ok(written.channel_message_ack, JSON.stringify(written));
  socket.close();
  await openLauncherAgain();
  say('launcher ended with SIGINT, service killed, both started again');

  await checkGamesKept(null);
  await openConversation(driver, 'Rival');
  const lines = [...kept.lines, 'Newcomer: one more before I go', 'Rival: bye', 'Rival: ping me when you are back'];
  await waitFor(async () => (await conversationLines(driver)).length === lines.length, 'the conversation\'s lines');
  assert.deepEqual(await conversationLines(driver), lines);
  say('after the hard stop: statistics, replays, map figures and every line as before, with the one written meanwhile');
});
