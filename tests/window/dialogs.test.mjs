// The dialogs and menus in the launcher's real window, worked with real clicks and keys: "Copy
// diagnostics" of the settings dialog and of the crash dialog reaches the desktop's clipboard;
// Tab in the settings dialog stops where the browser stops (the "Change password" disclosure,
// elements with a tab index, only the checked radio of a group); the friends rail's action menu
// takes the focus and names its active item, and the node switcher's combobox names the active
// option of its list.
//
// Usage: node dialogs.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 and 127.0.0.2:7350 free (run it in a private
// network namespace).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeProfile, openWindow, pageOf, register, rest, startService } from './stack.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const keyOf = { Tab: '\uE004', Shift: '\uE008', Escape: '\uE00C', ArrowDown: '\uE015', ArrowUp: '\uE013' };

let serviceProcess;
let profile;
let driver;
let page;

const js = (script, args) => driver.execute(script, args);
const waitFor = (predicate, what, timeoutMs = 20000) => driver.waitFor(predicate, what, timeoutMs);

/** The desktop clipboard's text, read by another program of the display; null when it holds none. */
function clipboardText() {
  try {
    return execFileSync('/usr/bin/python3', [path.join(here, 'clipboard_text.py')], { encoding: 'utf8', timeout: 10000 });
  } catch {
    return null;
  }
}

/** Presses keys as the keyboard does (through the window, not as script events); `Shift+Tab` holds Shift. */
async function press(...names) {
  const actions = [];
  for (const name of names) {
    const keys = name.split('+').map((part) => keyOf[part]);
    for (const value of keys) actions.push({ type: 'keyDown', value });
    for (const value of [...keys].reverse()) actions.push({ type: 'keyUp', value });
  }
  await driver.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

/** Clicks the element as the mouse does, so that the page sees the user's gesture. */
async function realClick(xpath) {
  const element = await driver.call('POST', '/element', { using: 'xpath', value: xpath });
  await driver.call('POST', `/element/${Object.values(element)[0]}/click`, {});
}

/** What has the focus: its id, else its role, tag and text. */
const focused = () => js(`const el = document.activeElement;
  if (!el || el === document.body) return 'body';
  return el.id || [el.getAttribute('role') || el.tagName.toLowerCase(), (el.getAttribute('aria-label') || el.textContent).trim()].join(' ');`);

const openSettings = async (tab) => {
  await js(`${page.store('desktop')}.settingsTab = arguments[0]; return true`, [tab]);
  await waitFor(() => js(`return !!document.querySelector('.settings-window') && ${page.store('desktop')}.settingsTab === arguments[0]`, [tab]), `the settings dialog on ${tab}`);
};
const closeSettings = () => js(`${page.store('desktop')}.settingsTab = ''; return true`);
const toasts = () => js(`return [...document.querySelectorAll('.toast')].map((toast) => toast.textContent.trim())`);

before(async () => {
  serviceProcess = await startService(['--nodes', '2']);
  profile = makeProfile('qelm-window-dialogs-', { retail: true });
  const me = await register('keys@example.com', 'Keys');
  const friend = await register('tanya@example.com', 'Tanya');
  await rest('POST', '/v2/friend?usernames=Tanya', { token: me.token });
  await rest('POST', '/v2/friend?usernames=Keys', { token: friend.token });
  driver = await openWindow(profile);
  page = pageOf(driver);
  await waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  const session = JSON.stringify({ token: me.token, refresh: me.refresh_token, remember: true });
  await js(`localStorage.setItem('qelm.locale', 'en'); localStorage.setItem('qelm.session', arguments[0]); location.assign('/lobby')`, [session]);
  await waitFor(() => js(`return ${page.store('session')}?.status === 'online' && !!document.querySelector('.rail-friend')`), 'the lobby with the friend in the rail');
});

after(async () => {
  await driver?.stop();
  serviceProcess?.kill('SIGTERM');
  profile?.remove();
});

test('"Copy diagnostics" of the settings dialog puts the diagnostics on the desktop clipboard', async () => {
  await openSettings('advanced');
  await realClick(`//div[contains(@class, 'settings-window')]//button[normalize-space() = 'Copy diagnostics']`);
  await waitFor(async () => (await toasts()).length > 0, 'the copy toast');
  assert.deepEqual(await toasts(), ['Diagnostics copied']);
  const text = clipboardText();
  assert.match(text ?? '', /^QELM80Z launcher, game version \S+\n.*AppleWebKit.*\n--- engine log ---\n/);
  assert.doesNotMatch(text, /Error: /);
  await closeSettings();
});

test('the crash dialog\'s copy button puts the diagnostics with the error on the desktop clipboard', async () => {
  await js(`Object.assign(${page.store('game')}, { phase: 'error', error: 'engine_failed', gameId: '' }); return true`);
  await waitFor(() => js(`return !!document.querySelector('.modal .crash')`), 'the crash dialog');
  await realClick(`//div[contains(@class, 'modal')]//button[normalize-space() = 'Copy diagnostics']`);
  await waitFor(() => clipboardText()?.includes('Error: engine_failed'), 'the diagnostics with the error on the clipboard', 10000);
  assert.match(clipboardText(), /^QELM80Z launcher, game version \S+\n.*\nError: engine_failed\n--- engine log ---\n/);
  await js(`${page.store('game')}.reset(); return true`);
  await waitFor(() => js(`return !document.querySelector('.modal .crash')`), 'the crash dialog closed');
});

test('Tab in the settings dialog stops at the password disclosure, at elements with a tab index and at the checked radio only', async () => {
  await openSettings('account');
  await waitFor(() => js(`return !!document.querySelector('.account-password summary')`), 'the "Change password" disclosure');
  // Beside the account's own controls: a scrolled panel that takes the focus and a group of radios.
  await js(`const extra = document.createElement('div');
    extra.innerHTML = '<div id="fx-panel" tabindex="0">notes</div>'
      + '<label><input type="radio" name="fx" id="fx-a"> A</label>'
      + '<label><input type="radio" name="fx" id="fx-b" checked> B</label>'
      + '<label><input type="radio" name="fx" id="fx-c"> C</label>';
    document.querySelector('.settings-content').append(extra);
    document.querySelector('.settings-close').focus(); return true`);
  const start = await focused();
  const stops = [];
  for (let n = 0; n < 60; n++) {
    await press('Tab');
    const now = await focused();
    if (now === start) break;
    stops.push(now);
  }
  assert.ok(stops.length < 60, `Tab came back to the close button: ${stops.join(' | ')}`);
  assert.ok(stops.includes('summary Change password'), `the disclosure among ${stops.join(' | ')}`);
  assert.ok(stops.includes('fx-panel'), 'the element with a tab index');
  assert.deepEqual(stops.filter((stop) => stop.startsWith('fx-')), ['fx-panel', 'fx-b']);
  assert.equal(await js(`return document.querySelector('.settings-window').contains(document.activeElement)`), true);
  // Backwards from the close button: the stop before it, wrapping past the dialog's first.
  await press('Shift+Tab');
  assert.equal(await focused(), stops.at(-1));
  await press('Tab');
  assert.equal(await focused(), start);
  await closeSettings();
});

test('the rail\'s action menu takes the focus, names its active item and gives the focus back', async () => {
  await js(`document.querySelector('.rail-friend button[aria-haspopup="menu"]').focus(); return true`);
  const trigger = await focused();
  await press('ArrowDown');
  await waitFor(() => js(`return document.activeElement?.getAttribute('role') === 'menu'`), 'the focus in the menu');
  const named = () => js(`const menu = document.activeElement;
    const item = document.getElementById(menu.getAttribute('aria-activedescendant'));
    return item && menu.contains(item) && item.getAttribute('role') === 'menuitem' && item.classList.contains('active') ? item.textContent.trim() : null`);
  const first = await named();
  assert.ok(first, 'the focused menu names its active item');
  await press('ArrowDown');
  const second = await named();
  assert.ok(second && second !== first, `the active item moved from ${first} (now ${second})`);
  await press('Escape');
  await waitFor(() => js(`return !document.querySelector('[role=menu]')`), 'the menu closed');
  assert.equal(await focused(), trigger);
});

test('the node switcher\'s focused combobox names the active option of its list', async () => {
  await openSettings('advanced');
  await waitFor(() => js(`return !!document.querySelector('.node-switcher [role=combobox]:not([disabled])')`), 'the node switcher');
  await js(`document.querySelector('.node-switcher [role=combobox]').focus(); return true`);
  await press('ArrowDown');
  await waitFor(() => js(`return !!document.querySelector('[role=listbox] [role=option].active')`), 'the list of nodes');
  const named = () => js(`const box = document.activeElement;
    if (box?.getAttribute('role') !== 'combobox') return null;
    const option = document.getElementById(box.getAttribute('aria-activedescendant'));
    const list = document.getElementById(box.getAttribute('aria-controls'));
    return option && list?.getAttribute('role') === 'listbox' && list.contains(option) && option.classList.contains('active') ? option.textContent.trim() : null`);
  const first = await named();
  assert.ok(first, 'the combobox names the active option');
  await press('ArrowDown');
  const second = await named();
  assert.ok(second && second !== first, `the active option moved from ${first} (now ${second})`);
  await press('Escape');
  await waitFor(() => js(`return !document.querySelector('[role=listbox]')`), 'the list closed');
  assert.equal(await js(`return !!document.querySelector('.settings-window')`), true, 'Escape closes only the list');
  await closeSettings();
});
