// The window as a person sees it: every page, the room in its busy state (eight seats with AIs and
// players, spectators, 200 chat lines and a typed message, long names, a map name of 23
// characters, the rail unfolded) and the dialogs, at the default 1280x800 and at the 1120x700
// minimum, in both locales. Each view is measured (boxes past the window, controls cut by their
// container or covered by another element, words cut or wrapped, widgets in the toolkit's look
// rather than the sheet's, see layout-check.mjs) and photographed into a
// gallery: QELM_LAYOUT_GALLERY names its folder (default: a fresh temporary folder, printed). The
// lobby as a warm start draws it before the engine's readiness answer says neither ready nor not
// ready.
//
// Usage: node layout.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { mainWindowOf, x } from './desktop.mjs';
import { dialogActionsSeen, layoutFindings, roomReach } from './layout-check.mjs';
import { launcherPath, makeProfile, openWindow, pageOf, playerSocket, register, rest, rpc, startService } from './stack.mjs';

const sizes = [{ width: 1280, height: 800 }, { width: 1120, height: 700 }];
const locales = ['en', 'zh-CN'];
const gallery = process.env.QELM_LAYOUT_GALLERY
  ? path.resolve(process.env.QELM_LAYOUT_GALLERY)
  : fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-layout-'));

let serviceProcess;
let profile;
let driver;
let page;
let me;
let roomId;
let friendId;
let session;
const bots = [];
const problems = [];

const waitFor = (predicate, what, timeoutMs = 20000) => driver.waitFor(predicate, what, timeoutMs);
const js = (script, args) => driver.execute(script, args);
const settle = async () => {
  await js('return document.fonts.ready.then(() => true)');
  await driver.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))');
  await sleep(250);
};

/** Resizes the window and waits for the page to see the new size. */
async function resize({ width, height }) {
  await driver.call('POST', '/window/rect', { width, height });
  await waitFor(() => js('return innerWidth === arguments[0] && innerHeight === arguments[1]', [width, height]), `the window at ${width}x${height}`);
}

/** Measures the current view and photographs it into the gallery as `name`. */
async function look(name, { extra } = {}) {
  await settle();
  const findings = [...(await js(layoutFindings)), ...(extra ? await extra() : [])];
  x('import', '-window', await mainWindowOf(driver, launcherPath()), path.join(gallery, `${name}.png`));
  for (const finding of findings) problems.push(`${name}: ${finding}`);
  for (const finding of findings) console.log(`  ${name}: ${finding}`);
}

const go = async (to, ready, what) => {
  await page.goTo(to);
  await waitFor(() => js(`return !!document.querySelector(arguments[0])`, [ready]), what);
};
const clickText = (selector, text) => js(
  `const el = [...document.querySelectorAll(arguments[0])].find((b) => b.textContent.includes(arguments[1]) || b.getAttribute('aria-label') === arguments[1]);
   if (el) el.click(); return !!el;`, [selector, text]);
const closeDialogs = () => js(`for (const b of [...document.querySelectorAll('.modal-backdrop')].reverse()) b.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;`);

before(async () => {
  fs.mkdirSync(gallery, { recursive: true });
  // With the official catalogue of the local run, beside the maps seeded below.
  serviceProcess = await startService(['--official-maps']);
  profile = makeProfile('qelm-window-layout-', { retail: true });
  driver = await openWindow(profile);
  page = pageOf(driver);
  await waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  const build = (await driver.invoke('qelm_build_identity')).ok;

  // Long names within the service's limits (24 letters).
  me = await register('commander@example.com', 'Commander_of_the_North_1');
  const players = [];
  for (const name of ['Tanya_the_Long_Named_One', 'Volkov_Armoured_Division', 'Yuri_Mind_Control_Master', 'Eva_Field_Intelligence_2', 'Boris_Spectating_Forever']) {
    players.push(await register(`${name.toLowerCase()}@example.com`, name));
  }
  const maps = [];
  for (const [name, players, theater] of [['Snow Pass', 2, 'snow'], ['Desert Crossing of the Four Winds', 4, 'desert'], ['Harbour Eight at Sunset', 8, 'urban']]) {
    maps.push(await rest('POST', '/__test/maps', { body: { name, players, theater, official: true, public: true, plays: 12 } }));
  }
  const big = maps[2];
  await rest('PUT', '/__test/rooms/timings', { body: { max_spectators: 4 } });
  roomId = (await rpc(me.token, 'room.create', { name: 'Night fight of the eight commanders', mode: 'normal', game_mode: 1, password: '', map_sha256: big.sha256, capacity: 8, build })).room_id;
  // Friends: one accepted, one request waiting for the user's answer.
  friendId = players[0].id;
  await rest('POST', `/v2/friend?ids=${players[0].id}&`, { token: me.token });
  await rest('POST', `/v2/friend?ids=${me.id}&`, { token: players[0].token });
  await rest('POST', `/v2/friend?ids=${me.id}&`, { token: players[1].token });
  // A leaderboard of long names.
  await rest('PUT', '/__test/leaderboard', { body: { queue: '1v1', season: 1, records: players.map((p, i) => ({ user_id: p.id, name: p.name, rank: i + 1, rating: 1600 - i * 40, games: 23, wins: 20 - i, losses: i + 3 })) } });

  // The window signs in as the host and opens the room; three players sit, two watch.
  session = JSON.stringify({ token: me.token, refresh: me.refresh_token, remember: true });
  await js(`localStorage.setItem('qelm.locale', 'en'); localStorage.setItem('qelm.session', arguments[0]); location.assign('/rooms/' + arguments[1])`, [session, roomId]);
  await waitFor(() => js(`return document.querySelector('.room-title h1')?.textContent === 'Night fight of the eight commanders'`), 'the room page');
  for (const player of players.slice(0, 3)) {
    const bot = await playerSocket(player.token);
    await bot.joinRoom(roomId, build);
    bot.send(5, { sha256: big.sha256, status: 'installed' });
    bots.push(bot);
  }
  const room = page.store('room');
  for (const seat of [4, 5]) await driver.executeAsync(`const done = arguments[1]; ${room}.configureSlot(arguments[0], 'ai').then(() => done(true), (e) => done(String(e)))`, [seat]);
  await driver.executeAsync(`const done = arguments[0]; ${room}.configureSlot(6, 'closed').then(() => done(true), (e) => done(String(e)))`);
  for (const player of players.slice(3)) {
    const bot = await playerSocket(player.token);
    await bot.joinRoom(roomId, build);
    bot.send(13, {});
    bots.push(bot);
  }
  await waitFor(() => js(`return ${room}.spectators.length === 2`), 'two spectators');
  bots[0].send(4, { ready: true, revision: bots[0].states.at(-1).revision, build, map_sha256: big.sha256 });
  for (let i = 0; i < 200; i++) {
    bots[i % bots.length].send(9, { text: i % 7 === 0 ? `A long line of the chat that runs well past the width of the side column to see it wrap, number ${i}` : `line ${i}` });
    if (i % 20 === 19) await sleep(50);
  }
  await waitFor(() => js(`return ${room}.chat.length >= 100`), 'the room chat');
  console.log(`gallery: ${gallery}`);
});

after(async () => {
  for (const bot of bots) bot.close();
  await driver?.stop();
  serviceProcess?.kill('SIGTERM');
  profile?.remove();
});

test('every page and the busy room fit and read whole at 1280x800 and 1120x700, in both locales', async () => {
  const desktop = page.store('desktop');
  for (const locale of locales) {
    await js(`window.__leaving = true; localStorage.setItem('qelm.locale', arguments[0]); location.assign('/rooms/' + arguments[1]); return true`, [locale, roomId]);
    await waitFor(() => js(`return !window.__leaving && !!document.getElementById('app').__vue_app__ && document.documentElement.lang === arguments[0] && !!document.querySelector('.room-title h1')`, [locale]), `the room in ${locale}`);
    for (const size of sizes) {
      await resize(size);
      const tag = `${locale}-${size.width}x${size.height}`;
      const isDefault = size.width === 1280;

      await go(`/rooms/${roomId}`, '.room-title h1', 'the room');
      // A message typed into the room chat, not sent.
      await page.typeInto('.room-chat .chat-input input', locale === 'en' ? 'gg, one more on this map?' : '再来一局这张图？');
      await js(`${desktop}.friendsOpen = false; return true`);
      await look(`${tag}-room`, { extra: () => js(roomReach, [isDefault]) });
      await js(`${desktop}.friendsOpen = true; return true`);
      await look(`${tag}-room-rail`, { extra: () => js(roomReach, [false]) });
      await js(`${desktop}.friendsOpen = false; return true`);
      if (await clickText('.room-head button', locale === 'en' ? 'Room settings' : '房间设置')) {
        await look(`${tag}-room-settings`);
        await closeDialogs();
      }

      await go('/lobby', '.play-page', 'the lobby');
      await look(`${tag}-lobby`);
      // The rail's lobby chat and a conversation with a friend: their fields and Send buttons.
      await js(`${desktop}.railTab = 'chat'; return true`);
      await look(`${tag}-lobby-rail-chat`);
      await js(`${desktop}.railTab = 'friends'; ${desktop}.chatWith = arguments[0]; return true`, [friendId]);
      await look(`${tag}-lobby-rail-conversation`);
      await js(`${desktop}.chatWith = ''; return true`);
      await js(`document.querySelector('.room-tools .btn-primary').click(); return true`);
      await waitFor(() => js(`return !!document.querySelector('.modal')`), 'the create-room dialog');
      await look(`${tag}-create-room`, { extra: () => js(dialogActionsSeen) });
      await clickText('.modal button', locale === 'en' ? 'Change map' : '更换地图');
      await sleep(300);
      await look(`${tag}-map-picker`);
      await closeDialogs();
      await closeDialogs();

      for (const [route, ready, name] of [
        ['/maps', '.library-grid, .map-library, .empty-state', 'maps'],
        ['/leaderboard', '.table-wrap, .empty-state', 'leaderboard'],
        ['/stats', '.stat-card, .empty-state', 'stats'],
        ['/replays', '.table-wrap, .empty-state', 'replays'],
        ['/solo', '.desk-page', 'solo'],
        ['/friends', '.desk-page', 'friends'],
      ]) {
        await go(route, ready, name);
        await look(`${tag}-${name}`);
      }
      await js(`${desktop}.settingsTab = 'client'; return true`);
      await look(`${tag}-settings`);
      await js(`${desktop}.settingsTab = 'game'; return true`);
      await look(`${tag}-settings-game`);
      await js(`${desktop}.settingsTab = ''; return true`);
    }
  }
  assert.deepEqual(problems, [], `views that do not fit (gallery: ${gallery})`);
});

test('before the readiness answer the lobby says neither ready nor not ready', async () => {
  await resize(sizes[0]);
  await js(`window.__leaving = true; localStorage.setItem('qelm.locale', 'en'); location.assign('/lobby'); return true`);
  await waitFor(() => js(`return !window.__leaving && document.documentElement.lang === 'en' && !!document.querySelector('.quick-start')`), 'the lobby in en');
  const game = page.store('game');
  await waitFor(() => js(`return ${game}.resources.ready`), 'the first readiness answer');
  // The game store as a warm start has it until the engine's first answer, and the page as drawn.
  const asking = await driver.executeAsync(
    `const done = arguments[0];
     const game = ${game};
     window.__answered = game.resources;
     game.initialized = false;
     game.resources = { ready: false, reason: 'loading' };
     Promise.resolve().then(() => done({
       status: document.querySelector('.desk-status .status-item').textContent.trim(),
       mark: document.querySelector('.desk-status .status-item .dot').className,
       lobby: document.querySelector('.play-page').innerText,
     })).catch((e) => done({ error: String(e) }));`);
  assert.equal(asking.error, undefined);
  assert.equal(asking.status, 'Loading…');
  assert.equal(asking.mark, 'dot dot-pending');
  for (const words of ['Not ready', 'of 2 done', 'folder first', 'Choose your game folder', 'Open settings']) assert.ok(!asking.lobby.includes(words), `${words} in: ${asking.lobby}`);
  await js(`${game}.resources = window.__answered; ${game}.initialized = true; return true`);
  await waitFor(() => js(`return document.querySelector('.desk-status .status-item').textContent.trim() === 'Ready to play'`), 'the answer drawn');
});

test('the sign-in pages fit and read whole at both sizes, in both locales', async () => {
  problems.length = 0;
  for (const locale of locales) {
    await js(`window.__leaving = true; localStorage.removeItem('qelm.session'); sessionStorage.clear(); localStorage.setItem('qelm.locale', arguments[0]); location.assign('/login'); return true`, [locale]);
    await waitFor(() => js(`return !window.__leaving && document.documentElement.lang === arguments[0] && !!document.querySelector('#auth-account')`, [locale]), `the sign-in page in ${locale}`);
    for (const size of sizes) {
      await resize(size);
      const tag = `${locale}-${size.width}x${size.height}`;
      for (const [route, ready, name] of [['/login', '#auth-account', 'sign-in'], ['/register', '.auth-card input', 'register'], ['/forgot', '.auth-card', 'forgot']]) {
        await go(route, ready, name);
        await look(`${tag}-${name}`);
      }
    }
  }
  assert.deepEqual(problems, [], `views that do not fit (gallery: ${gallery})`);
});
