// A direct message that reaches the launcher's real window while the window is not focused raises
// a desktop notification (on a fake notification server of the session bus) and asks the window
// manager for the user's attention; a conversation open in the rail comes back with its lines
// when the user signs out and in again.
//
// Usage: node direct-message.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display with a window manager, a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), python3-dbusmock, and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { netState, processBelow, startNotificationServer, windowsOf, x } from './desktop.mjs';
import { launcherPath, makeProfile, openWindow, pageOf, playerSocket, register, rest, signInThroughForm, startService } from './stack.mjs';

let driver;
let profile;
let serviceProcess;
let notifications;
/** The two players of the first test, for the next. */
const players = {};

before(async () => {
  notifications = await startNotificationServer();
  serviceProcess = await startService();
  // With a retail folder: the first-run panel does not stand over the sign-in page.
  profile = makeProfile('qelm-window-message-', { retail: true });
  driver = await openWindow(profile);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
});

after(async () => {
  await driver?.stop();
  serviceProcess?.kill('SIGTERM');
  notifications?.stop();
  profile?.remove();
});

test('a direct message to a window in the background notifies and asks for attention', async () => {
  const commander = await register('commander@example.com', 'Commander');
  const tanya = await register('tanya@example.com', 'Tanya');
  Object.assign(players, { commander, tanya });
  const commanderId = commander.id;
  const tanyaId = tanya.id;
  await rest('POST', `/v2/friend?ids=${tanyaId}&`, { token: commander.token });
  await rest('POST', `/v2/friend?ids=${commanderId}&`, { token: tanya.token });

  // Sign in, in English.
  await driver.execute('window.beforeReload = true; localStorage.setItem("qelm.locale", "en"); location.reload()');
  await driver.waitFor(() => driver.execute('return !window.beforeReload && !!document.querySelector("#auth-account")'), 'the sign-in form', 15000);
  const page = pageOf(driver);
  await page.typeInto('#auth-account', 'Commander');
  await page.typeInto('#auth-password', 'password1');
  await driver.execute('document.querySelector("button[type=submit]").click()');
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/lobby', 'the lobby', 20000);
  await driver.waitFor(async () => {
    const list = await rest('GET', '/__test/sockets');
    return list.sockets.some((s) => s.user_id === commanderId);
  }, 'the socket of the user', 15000);

  // The window goes to the background.
  const win = windowsOf(processBelow(driver.child.pid, launcherPath()), 'QELM80Z').find((id) => /IsViewable/.test(x('xwininfo', '-id', id)));
  assert.ok(win, 'the launcher window');
  assert.deepEqual(await driver.invoke('qelm_minimize'), { ok: null });
  await driver.waitFor(() => driver.execute('return !document.hasFocus()'), 'the page without focus');
  assert.doesNotMatch(netState(win), /DEMANDS_ATTENTION/);

  // Tanya opens the conversation and writes.
  const socket = await playerSocket(tanya.token);
  const joined = await socket.request({ channel_join: { target: commanderId, type: 2, persistence: true, hidden: false } });
  await socket.request({ channel_message_send: { channel_id: joined.channel.id, content: JSON.stringify({ text: 'gg, once more?' }) } });

  // The sender's name is isolated in the notification's text (gdbus prints the marks escaped).
  await driver.waitFor(() => /Message from \\u2068Tanya\\u2069/.test(notifications.calls()), 'the desktop notification', 15000);
  const calls = notifications.calls();
  assert.equal(calls.match(/Message from \\u2068Tanya\\u2069/g).length, 1, 'one notification');
  assert.match(calls, /gg, once more\?/);
  await driver.waitFor(() => /DEMANDS_ATTENTION/.test(netState(win)), 'the urgency hint', 10000);
  socket.close();
  await sleep(100);
});

test('a conversation open in the rail of a minimized window is not on screen: its message notifies and waits unread', async () => {
  const page = pageOf(driver);
  const social = page.store('social');
  const tanyaId = players.tanya.id;
  assert.deepEqual(await driver.invoke('qelm_show'), { ok: null });
  await driver.waitFor(() => driver.execute('return document.visibilityState === "visible"'), 'the page shown');
  await page.click('.rail-friend-open');
  await driver.waitFor(async () => /gg, once more\?/.test((await page.textOf('.rail-chat')) ?? ''), 'the conversation in the rail');
  await driver.waitFor(() => driver.execute(`return ${social}.activeChat === arguments[0] && ${social}.unread[arguments[0]] === 0`, [tanyaId]), 'the conversation on screen, read');

  assert.deepEqual(await driver.invoke('qelm_minimize'), { ok: null });
  await driver.waitFor(() => driver.execute(`return ${social}.activeChat === ''`), 'no conversation on screen in the minimized window', 10000);
  const socket = await playerSocket(players.tanya.token);
  const joined = await socket.request({ channel_join: { target: players.commander.id, type: 2, persistence: true, hidden: false } });
  await socket.request({ channel_message_send: { channel_id: joined.channel.id, content: JSON.stringify({ text: 'are you still there?' }) } });
  await driver.waitFor(() => /are you still there\?/.test(notifications.calls()), 'the notification of the message', 15000);
  assert.equal(await driver.execute(`return ${social}.unread[arguments[0]]`, [tanyaId]), 1);

  // Shown again, the conversation is on screen and read.
  assert.deepEqual(await driver.invoke('qelm_show'), { ok: null });
  await driver.waitFor(() => driver.execute(`return ${social}.activeChat === arguments[0] && ${social}.unread[arguments[0]] === 0`, [tanyaId]), 'the conversation read once shown');
  assert.match((await page.textOf('.rail-chat')) ?? '', /are you still there\?/);
  socket.close();
  await sleep(100);
});

test('signed out and in again, the conversation open in the rail shows its lines without a chat error', async () => {
  const page = pageOf(driver);
  const social = page.store('social');
  const toasts = () => driver.execute(`return ${page.store('toast')}.toasts.map((toast) => toast.text)`);
  await driver.waitFor(async () => /are you still there\?/.test((await page.textOf('.rail-chat')) ?? ''), 'the conversation in the rail');

  // Signing out through the account settings, as the user does.
  await driver.execute(`${page.store('desktop')}.settingsTab = 'account'; return true`);
  await driver.waitFor(() => driver.execute(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Sign out')`), 'the sign-out button');
  await driver.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sign out').click(); return true`);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the sign-in page', 15000);

  await signInThroughForm(driver, 'Commander');
  await driver.waitFor(async () => /are you still there\?/.test((await page.textOf('.rail-chat')) ?? ''), 'the conversation\'s lines again', 15000);
  assert.match((await page.textOf('.rail-chat')) ?? '', /gg, once more\?/);
  assert.equal(await driver.execute(`return ${social}.activeChat`), players.tanya.id);
  // The conversation was joined on the new socket: no failure came of it.
  assert.deepEqual((await toasts()).filter((text) => /unavailable/i.test(text)), []);
});
