// The lobby in the launcher's real window under a crowd (tests/window/crowd.mjs): 500 rooms whose
// list stream changes 100 times a second, 200 friends changing presence, 1,000 direct messages
// and a busy lobby chat, for a short while. What must hold whatever the machine's speed: every
// key typed into the room search is answered and leaves the table filtered right; the table ends
// with exactly the rooms the service lists; every message counts as unread, and the rail agrees
// with the store; no page errors; the page is back to normal once the crowd has left. How fast
// it answers and how much memory it gives back are figures of bench/crowd.
//
// Usage: node crowd.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display with a window manager, a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), xdotool, and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { crowd, crowdDone, endCrowd, moveCrowd, openCrowdLobby, pageState, seatRooms, takeProbe, tableBody, typeUntil } from './crowd.mjs';
import { rpc } from './stack.mjs';

const crowdSeconds = 15;
// The longest the page may take to settle after the crowd: toasts go after 4 s, presence leaves
// reach the page at once (3 s later on linked nodes).
const settleMs = 15000;

let lobby;
let driver;

// Errors the page did not handle, from the moment the collector is in place.
const collectPageErrors = `
  window.__pageErrors = [];
  addEventListener('error', (event) => window.__pageErrors.push(String(event.message)));
  addEventListener('unhandledrejection', (event) => window.__pageErrors.push(String(event.reason?.stack ?? event.reason)));
  const original = console.error.bind(console);
  console.error = (...args) => { window.__pageErrors.push(args.map(String).join(' ')); original(...args); };`;
const pageErrors = () => driver.execute('return window.__pageErrors');

const social = (expression, args = []) => driver.execute(
  `const social = document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('social');
   return ${expression};`, args);

// The rooms the table stands for: its drawn rows, and those its spacer rows stand in for.
const tableRooms = () => driver.execute(`
  const drawn = [...document.querySelectorAll(arguments[0] + ' tr[data-room]')];
  const height = drawn[0]?.getBoundingClientRect().height ?? 0;
  let spaced = 0;
  for (const spacer of document.querySelectorAll(arguments[0] + ' tr.spacer')) spaced += spacer.getBoundingClientRect().height;
  return { drawn: drawn.map((row) => row.dataset.room), count: drawn.length + (height > 0 ? Math.round(spaced / height) : 0) };`, [tableBody]);

// The friends rail as drawn: its tab, and each drawn friend with the unread count it shows.
const rail = () => driver.execute(`
  const tab = document.querySelector('.rail-tab-friends');
  return {
    tab: tab?.firstChild?.textContent.trim() ?? '',
    badge: tab?.querySelector('.badge-dot')?.textContent.trim() ?? '',
    friends: [...document.querySelectorAll('.rail-friend')].map((row) => ({
      name: row.querySelector('.rail-name').textContent.trim(),
      unread: Number(row.querySelector('.badge-dot')?.textContent ?? 0),
      presence: [...row.querySelector('.presence').classList].find((c) => c !== 'presence'),
    })),
  };`);

// The mutual friends in the rail's order, from the store: in a room, online, in a game, offline,
// then by name; with each one's unread count.
const railOrder = () => social(`(() => {
  const rank = { room: 0, online: 1, in_game: 2, offline: 3 };
  const collator = new Intl.Collator('en');
  const of = (friend) => social.presence[friend.user.id] ?? 'offline';
  return [...social.mutual]
    .sort((a, b) => rank[of(a)] - rank[of(b)] || collator.compare(a.user.username, b.user.username))
    .map((friend) => ({ name: friend.user.username, unread: social.unread[friend.user.id] ?? 0, presence: of(friend) }));
})()`);

before(async () => {
  lobby = await openCrowdLobby('qelm-window-crowd-', { check: true });
  driver = lobby.driver;
  await driver.execute(collectPageErrors);
});

after(async () => {
  await lobby?.close();
});

test('the lobby under a crowd answers every key right, keeps the service\'s rooms and counts every message', async () => {
  await sleep(1000);
  const start = await pageState(driver);
  await seatRooms(driver, lobby.build);
  await takeProbe(driver);

  const began = Date.now();
  await moveCrowd(crowdSeconds);
  const keysSent = await typeUntil(began + crowdSeconds * 1000 - 1000);
  const progress = await crowdDone(driver);
  assert.equal(progress.messages, crowd.messages);
  assert.equal(progress.presence_changes, crowd.presencePerSecond * crowdSeconds);
  assert.equal(progress.updates >= crowd.updatesPerSecond * crowdSeconds, true, `stream updates: ${progress.updates}`);

  // Every key is answered, each answer with the table filtered for what the field then held.
  let keys = [];
  await driver.waitFor(async () => {
    keys = keys.concat((await takeProbe(driver)).keys);
    return keys.length >= keysSent;
  }, `answers to ${keysSent} keys`, 15000);
  assert.equal(keys.length, keysSent);
  const wrong = keys.filter((key) => key.misfit);
  assert.deepEqual(wrong, [], 'every answer left the table filtered for the field');
  assert.equal(keys.at(-1).value, '', 'the search ends empty');
  assert.ok(keys.some((key) => key.value === 'rush') && keys.some((key) => key.changed), 'the search narrowed the table');

  // The table ends with exactly the rooms the service lists, as the service labels them.
  let listed = [];
  await driver.waitFor(async () => {
    listed = (await rpc(lobby.me.token, 'lobby.rooms', { build: '', mode: '', state: '', map: '', limit: 500 })).rooms;
    const held = await driver.execute(`return document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('lobby').rooms
      .map((room) => [room.id, room.players, room.phase, room.name].join('|')).sort()`);
    const wanted = listed.map(({ id, label }) => {
      const parsed = JSON.parse(label);
      return [id, parsed.players, parsed.phase, parsed.name].join('|');
    }).sort();
    return JSON.stringify(held) === JSON.stringify(wanted);
  }, 'the list to match the service\'s rooms', 10000);
  const table = await tableRooms();
  assert.equal(table.count, listed.length, 'the table stands for every listed room');
  assert.ok(table.drawn.length > 0);

  // Every direct message counts as unread, and the rail shows what the store holds.
  let counted;
  await driver.waitFor(async () => (counted = await pageState(driver)).unread === crowd.messages, `${crowd.messages} unread messages`, 15000)
    .catch(() => undefined);
  assert.equal(counted.unread, crowd.messages, `unread messages (${JSON.stringify(counted)})`);
  let drawn;
  let ordered;
  await driver.waitFor(async () => {
    drawn = await rail();
    ordered = await railOrder();
    return JSON.stringify(drawn.friends) === JSON.stringify(ordered.slice(0, drawn.friends.length));
  }, 'the rail to draw the friends in the store\'s order', 5000).catch(() => undefined);
  assert.deepEqual(drawn.friends, ordered.slice(0, drawn.friends.length), 'the rail draws the first friends in presence order with their unread counts');
  assert.ok(drawn.friends.length > 0);
  assert.equal(drawn.badge, String(crowd.messages));
  const online = ordered.filter((friend) => friend.presence !== 'offline').length;
  assert.equal(drawn.tab, `Friends · ${online} online`);

  // Opening a conversation shows its newest lines and takes its messages off the unread count.
  const friend = ordered.find((entry) => entry.unread > 0 && drawn.friends.some((row) => row.name === entry.name));
  assert.ok(friend, 'a drawn friend with unread messages');
  await driver.execute(`[...document.querySelectorAll('.rail-friend')].find((row) => row.querySelector('.rail-name').textContent.trim() === arguments[0])
    .querySelector('.rail-friend-open').click()`, [friend.name]);
  await driver.waitFor(async () => (await pageState(driver)).unread === crowd.messages - friend.unread, 'the conversation read', 10000);
  const shown = await driver.execute(`return [...document.querySelectorAll('.rail-chat .chat-line .chat-text')].map((line) => line.textContent)`);
  assert.equal(shown.length, Math.min(friend.unread, 50));
  assert.ok(shown.every((text) => /^message \d+: /.test(text)), 'the conversation shows the friend\'s messages');
  await driver.execute(`document.querySelector('.rail-back').click()`);

  // The crowd leaves: no rooms, nobody online, no toasts, and the page about as big as before.
  await endCrowd(driver);
  const end = await driver.waitFor(async () => {
    const state = await pageState(driver);
    return state.online === 0 && state.toasts === 0 && state;
  }, 'every friend offline and every toast gone', settleMs);
  assert.equal(end.rows, 0);
  assert.equal(end.toasts, 0);
  assert.ok(end.lobbyChat <= 200, `the lobby chat keeps at most 200 lines (${end.lobbyChat})`);
  assert.equal(end.unread, crowd.messages - friend.unread);
  assert.match(await driver.execute(`return document.querySelector(arguments[0]).textContent`, [tableBody]), /No rooms/);
  assert.equal((await rail()).tab, 'Friends · 0 online');
  assert.ok(end.domNodes <= start.domNodes * 1.1 + 20, `DOM nodes: ${start.domNodes} before the crowd, ${end.domNodes} after`);
  assert.deepEqual(await pageErrors(), []);
});
