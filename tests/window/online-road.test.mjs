// The online road as a player lives it, in the launcher's real window against the stand-in
// service and the stand-in engine; the other players are bots on raw sockets. Each step builds on
// the one before and prints its progress with the time since the start. Step 6, the user's node
// failing over to the other, needs a service of two nodes: it is node-failover.test.mjs.
//
// Usage: node online-road.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine qelm80z beside it>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), python3-gi and python3-dbusmock, and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { mapped, netState, processBelow, startNotificationServer, startTrayHost, windowsOf } from './desktop.mjs';
import {
  control, launcherPath, makeProfile, openWindow, pageOf, playAsLauncher, playerSocket, progressLog, register, rest, rpc, startService,
} from './stack.mjs';

const launcher = launcherPath();
const say = progressLog();

let serviceProcess;
let tray;
let notifications;
let profile;
let driver;
let page;
let build;
let me;
let rival;
let bot;
let roomId;
let map;
let firstGame;

const Op = { MapStatus: 5, Start: 8 };
const waitFor = (predicate, what, timeoutMs = 20000) => driver.waitFor(predicate, what, timeoutMs);
const goTo = (to) => pageOf(driver).goTo(to);
const gamePhase = () => driver.execute(`return ${page.store('game')}.phase`);
const launcherProcess = () => processBelow(driver.child.pid, launcher);
/** The launcher's main window, once it is on screen. */
const mainWindow = () => waitFor(() => windowsOf(launcherProcess(), 'QELM80Z').find(mapped), 'the main window');
const lastState = () => bot.states.at(-1);

/** Opens the window on the profile and waits for the page's first route. */
async function openLauncher() {
  driver = await openWindow(profile, launcher);
  page = pageOf(driver);
  await waitFor(async () => /^app:\/\/localhost\/(login|lobby)/.test(await driver.url()), 'the page');
}

/** The bot, host of the room, starts the room's game once the user is ready; answers its game id. */
async function startRoomGame() {
  await waitFor(() => lastState()?.ready?.[me.id] !== undefined, 'the user ready in the room');
  const before = bot.states.length;
  bot.send(Op.Start, { revision: lastState().revision, build, map_sha256: map.sha256 });
  return (await waitFor(() => bot.states.slice(before).find((s) => s.phase === 'connecting'), 'the game started')).game_id;
}

/** The user gets ready in the room page. */
async function getReady() {
  await waitFor(() => driver.execute(`const b = document.querySelector('.room-ready'); return !!b && !b.disabled`), 'the ready button');
  await page.click('.room-ready');
}

/** The bot's launcher plays the room's game and reports its loss; once the user's is in too, the
 * game is over: it joins the players' history, and the room opens again. */
const botPlays = (gameId) => playAsLauncher(rival, gameId, { exit: 11 });
const roomOpenAgain = () => waitFor(() => lastState()?.phase === 'open', 'the room open again', 30000);

before(async () => {
  assert.ok(fs.existsSync(path.join(path.dirname(launcher), 'qelm80z')), 'the stand-in engine beside the launcher');
  serviceProcess = await startService();
  tray = await startTrayHost();
  profile = makeProfile('qelm-window-road-', { retail: true });
  say('service, tray host and profile ready');
});

after(async () => {
  bot?.close();
  await driver?.stop();
  tray?.stop();
  notifications?.stop();
  serviceProcess?.kill('SIGTERM');
  profile?.remove();
});

test('1. a new user registers, lands on the lobby, and the tray names the user', async () => {
  await openLauncher();
  await driver.execute('window.__leaving = true; localStorage.setItem("qelm.locale", "en"); location.reload()');
  await waitFor(() => driver.execute('return !window.__leaving && !!document.querySelector("a[href^=\'/register\']")'), 'the sign-in page in English');
  say('window open at the sign-in page');
  await page.click('a[href^="/register"]');
  await waitFor(() => page.exists('#auth-email'), 'the registration form');
  await page.typeInto('#auth-email', 'pilot@example.com');
  await page.typeInto('#auth-username', 'Pilot');
  await page.typeInto('#auth-password', 'password1');
  await page.typeInto('#auth-confirm', 'password1');
  await page.click('button[type=submit]');
  await waitFor(async () => (await driver.url()) === 'app://localhost/lobby', 'the lobby');
  say('registered and on the lobby');
  const account = await rest('POST', '/v2/account/authenticate/email?create=false&', { body: { email: 'Pilot', password: 'password1' } });
  me = { ...account, name: 'Pilot', id: JSON.parse(Buffer.from(account.token.split('.')[1], 'base64url').toString()).uid };

  await waitFor(() => tray.registered.length > 0, 'the tray item');
  const labels = await waitFor(async () => {
    const menu = await tray.menu();
    return menu[0] === 'Pilot · Online' && menu;
  }, 'the user in the tray');
  assert.deepEqual(labels.filter((label) => label !== '-').at(-1), 'Quit');
  build = (await driver.invoke('qelm_build_identity')).ok;
  assert.equal(typeof build, 'string');
  say(`tray: ${JSON.stringify(labels)}`);
});

test('2. a bot room shows up live; the user joins, readies, and the room game runs in the engine', async () => {
  rival = await register('rival@example.com', 'Rival');
  map = await control('POST', '/maps', { name: 'Snow Pass', players: 2, official: true });
  await control('PUT', '/rooms/timings', { relay: 'ini', spawn_extra: '[QelmSim]\nDelayMs=5000\nExit=10\nReplayBytes=30000' });
  await waitFor(() => driver.execute('return !!document.querySelector(".room-table")'), 'the room list');

  roomId = (await rpc(rival.token, 'room.create', { name: 'Night fight', mode: 'normal', game_mode: 1, password: '', map_sha256: map.sha256, capacity: 2, build })).room_id;
  bot = await playerSocket(rival.token);
  await bot.joinRoom(roomId, build);
  bot.send(Op.MapStatus, { sha256: map.sha256, status: 'installed' });
  await waitFor(() => page.exists(`tr[data-room="${roomId}"] .btn-primary`), 'the new room in the lobby without a refresh');
  say('the room is listed live');

  await page.click(`tr[data-room="${roomId}"] .btn-primary`);
  await waitFor(async () => (await page.path()) === `/rooms/${roomId}`, 'the room page');
  await waitFor(() => lastState()?.slots?.some((seat) => seat.user_id === me.id), 'the user seated');
  const installed = path.join(profile.data, 'maps', `${map.sha256}.map`);
  await waitFor(() => fs.existsSync(installed) && lastState()?.map_status?.[me.id] === 'installed', 'the map downloaded and installed');
  assert.equal(fs.statSync(installed).size, map.byte_length);
  say('joined, seated, map installed');

  await getReady();
  const window = await mainWindow();
  const gameId = await startRoomGame();
  say(`the bot started game ${gameId}`);
  await waitFor(async () => (await gamePhase()) === 'running', 'the engine running');
  await waitFor(() => !mapped(window), 'the window hidden during play', 10000);
  say('engine running, window hidden');
  await waitFor(() => mapped(window), 'the window back after the game', 20000);
  const seen = await waitFor(async () => {
    const game = await control('GET', `/games/${gameId}`);
    return game.finish_reports.length > 0 && game.replay !== null && game;
  }, 'the relay report and the replay upload');
  assert.deepEqual(seen.finish_reports.map((report) => report.payload.result), ['won']);
  // The bot's engine ends later, once the user's replay is in: the game is then over.
  assert.equal(await botPlays(gameId), 'lost');
  say('window back; result reported to the relay; replay uploaded');
  firstGame = gameId;
});

test('3. the result shows, the replay was uploaded once, plays again, and is listed; the statistics list the game', async () => {
  const gameId = firstGame;
  await roomOpenAgain();
  await waitFor(() => page.textOf('.desk-cover .result h2'), 'the result panel');
  assert.equal(await page.textOf('.desk-cover .result h2'), 'Win');
  say('result panel: Win');
  assert.equal((await control('GET', `/games/${gameId}`)).replay.byte_length > 0, true);

  await driver.execute(`window.__phases = []; const game = ${page.store('game')}; game.$subscribe(() => window.__phases.push(game.phase + (game.replay ? ':replay' : '')))`);
  assert.equal(await page.clickButton('.result-actions', 'Watch'), true);
  await waitFor(async () => (await driver.execute('return window.__phases')).includes('finished:replay'), 'the replay played');
  assert.ok((await driver.execute('return window.__phases')).includes('running:replay'));
  assert.equal(await driver.execute(`return ${page.store('game')}.error`), '');
  say('replay watched in the engine');

  await goTo('/replays');
  await waitFor(() => page.exists(`.replay-row[data-game="${gameId}"]`), 'the replay in the list');
  await goTo('/stats');
  await waitFor(() => page.exists(`.games-table tr[data-game="${gameId}"]`), 'the game in the statistics');
  say('listed in replays and statistics');
  // The room's "finished" asked for the upload a second time, before the replay run and the two
  // pages since: it was done already, so no second upload came.
  assert.equal((await control('GET', `/games/${gameId}`)).replay_uploads, 1);
});

test('4. a game whose engine is killed is offered again after a restart, and "Back" takes it over', async () => {
  // Steered from the retail folder, so that the rejoined run can behave otherwise.
  const steering = path.join(profile.retail, 'sim-spawn.ini');
  fs.writeFileSync(steering, '[QelmSim]\nHang=yes\nReplay=no\n');
  await control('PUT', '/rooms/timings', { spawn_extra: '' });
  await goTo(`/rooms/${roomId}`);
  await getReady();
  const gameId = await startRoomGame();
  await waitFor(async () => (await gamePhase()) === 'running', 'the engine running');
  const engine = await waitFor(() => processBelow(launcherProcess(), 'qelm80z'), 'the engine process');
  say(`game ${gameId} running in engine ${engine}`);

  // The relay loses the engine as it is killed from outside.
  await control('PUT', '/active', { user: me.id, game_id: gameId });
  process.kill(engine, 'SIGKILL');
  await waitFor(async () => (await gamePhase()) === 'finished' || (await gamePhase()) === 'idle', 'the run over');
  assert.equal(await driver.execute('return localStorage.getItem("qelm.engineGone")'), gameId);
  assert.equal(await page.exists('.crash-log'), false, 'no crash dialog for a game still under way');
  say('engine killed; the game is marked as left under way');

  fs.writeFileSync(steering, '[QelmSim]\nExit=10\nReplay=no\n');
  // The page's quit: the launcher ends before it can answer the script.
  await driver.invoke('qelm_quit').catch(() => undefined);
  await driver.stop();
  driver = null;
  say('launcher quit');
  await openLauncher();
  await waitFor(() => page.exists('.rejoin-map'), 'the rejoin dialog', 30000);
  assert.equal(await page.textOf('.rejoin-map'), 'Snow Pass');
  say('restarted; the rejoin dialog offers the game');
  assert.equal(await page.clickButton('.modal-actions', 'Back'), true);
  const rejoined = await waitFor(async () => {
    const game = await control('GET', `/games/${gameId}`);
    return game.finish_reports.length > 0 && game;
  }, 'the rejoined game reported to the relay', 30000);
  assert.deepEqual(rejoined.rejoins, [{ user_id: me.id, build, takeover: true }]);
  assert.deepEqual(rejoined.finish_reports.map((report) => report.payload.result), ['won']);
  await waitFor(async () => ['finished', 'idle'].includes(await gamePhase()), 'the rejoined run over');
  assert.equal(await botPlays(gameId), 'lost');
  await roomOpenAgain();
  fs.rmSync(steering);
  say('rejoined with takeover; the game ended normally');
});

test('5. quick match: the user and a bot search 1v1, both accept, and both land in the ranked room', async () => {
  await goTo('/lobby');
  await waitFor(() => page.exists('.quick-start .desk-seg'), 'the quick start');
  await driver.execute(`document.querySelectorAll('.quick-start .desk-seg')[0].querySelectorAll('button')[1].click()`);
  await waitFor(() => driver.execute(`const b = document.querySelector('.quick-start > button.btn-primary'); return !!b && !b.disabled`), 'the search button');
  await page.click('.quick-start > button.btn-primary');
  await waitFor(async () => (await control('GET', '/matchmaker')).tickets.length === 1, "the user's ticket");
  say('the user searches 1v1');

  const ticket = await bot.request({ matchmaker_add: { min_count: 2, max_count: 2, query: '*', string_properties: { queue: '1v1', build }, numeric_properties: { rating: 1500 } } });
  assert.ok(ticket.matchmaker_ticket?.ticket, JSON.stringify(ticket));
  const matched = await waitFor(() => bot.messages.find((m) => m.matchmaker_matched)?.matchmaker_matched, 'the match for the bot');
  assert.ok(matched.match_id);
  await waitFor(() => page.exists('.modal .match-count'), 'the match found dialog');
  await page.click('.modal-actions .btn-primary');
  await bot.joinRoom(matched.match_id, build);
  say('both accepted');

  await waitFor(async () => (await page.path()) === `/rooms/${matched.match_id}`, 'the ranked room page');
  // The bot is also still the host of its own room: the ranked room's states are told by their mode.
  const ranked = await waitFor(() => bot.states.findLast((state) => state.mode === 'ranked' && state.members.length === 2), 'both in the ranked room');
  assert.deepEqual(ranked.members.map((member) => member.user_id).sort(), [me.id, rival.id].sort());
  await waitFor(() => page.exists('.room-page'), 'the room shown');
  say('both are in the ranked room');
});

test('7. a direct message to the hidden window notifies and waits in the rail; minimized, the window asks for attention', async () => {
  notifications = await startNotificationServer();
  await rest('POST', `/v2/friend?ids=${rival.id}&`, { token: me.token });
  await rest('POST', `/v2/friend?ids=${me.id}&`, { token: rival.token });
  await waitFor(() => driver.execute(`return ${page.store('social')}.friends?.some?.((f) => f.user?.id === arguments[0] && f.state === 0) ?? false`, [rival.id]), 'the friend in the rail');
  const window = await mainWindow();
  assert.deepEqual(await driver.invoke('qelm_hide'), { ok: null });
  await waitFor(() => !mapped(window), 'the window hidden');

  const joined = await bot.request({ channel_join: { target: me.id, type: 2, persistence: true, hidden: false } });
  await bot.request({ channel_message_send: { channel_id: joined.channel.id, content: JSON.stringify({ text: 'gg, once more?' }) } });
  await waitFor(() => /Message from \\u2068Rival\\u2069/.test(notifications.calls()), 'the desktop notification');
  assert.match(notifications.calls(), /gg, once more\?/);
  assert.equal(notifications.calls().match(/Message from \\u2068Rival\\u2069/g).length, 1, 'one notification');
  say('notified while hidden');

  assert.deepEqual(await driver.invoke('qelm_show'), { ok: null });
  await waitFor(() => mapped(window), 'the window shown');
  // Beside a room page the rail is folded to a strip that carries the mark; it unfolds on a click.
  if (await page.exists('.rail-strip')) {
    await waitFor(async () => (await page.textOf('.rail-strip .badge-dot')) === '1', 'the unread mark on the folded rail');
    await page.click('.rail-strip');
  }
  await waitFor(async () => (await page.textOf('.rail-friend .badge-dot')) === '1', 'the unread mark in the rail');
  await page.click('.rail-friend-open');
  await waitFor(async () => /gg, once more\?/.test(await page.textOf('.rail-chat') ?? ''), 'the conversation in the rail');
  say('the rail shows the unread mark and the conversation');

  // The window manager shows attention on a window that is on the desktop: a withdrawn window has
  // no state to mark, so the second message comes while the window is minimized, with the
  // conversation closed (a message in the conversation on screen raises nothing).
  await page.click('.rail-back');
  assert.deepEqual(await driver.invoke('qelm_minimize'), { ok: null });
  await waitFor(() => driver.execute('return !document.hasFocus()'), 'the page without focus');
  assert.doesNotMatch(netState(window), /DEMANDS_ATTENTION/);
  await bot.request({ channel_message_send: { channel_id: joined.channel.id, content: JSON.stringify({ text: 'still there?' }) } });
  await waitFor(() => /still there\?/.test(notifications.calls()), 'the second notification');
  await waitFor(() => /DEMANDS_ATTENTION/.test(netState(window)), 'the window asking for attention', 10000);
  say('minimized, the window asks for attention');
});
