// The engine settings editor in the launcher's real window: a settings file holding every byte
// 0x00-0xFF is read and saved through the native commands, and only the edited line changes.
// (The window's own text decoders change bytes 0x80-0x9F; Node's do not, so this runs here.)
//
// Usage: node game-settings.test.mjs <path of qelm80z-launcher>
// Needs a display and a session bus (xvfb-run ... dbus-run-session --).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Driver } from './webdriver.mjs';

const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build/qelm80z-launcher');

let driver;
let home;
let settingsFile;

const latin1 = (text) => Buffer.from(text, 'latin1');
const everyByte = Buffer.from(Array.from({ length: 256 }, (_, byte) => byte));
// LF line ends throughout (the byte run holds a lone LF and a lone CR, never CR LF), a comment
// with every byte, a GBK name and a comment after the edited value.
const original = Buffer.concat([latin1('; '), everyByte, latin1('\n[QELM]\nName=\xc4\xe3\xba\xc3\nZoom=100 ; mine\nSidebar=150\n\n[Audio]\nSoundVolume=0.5\n')]);
const expected = Buffer.concat([latin1('; '), everyByte, latin1('\n[QELM]\nName=\xc4\xe3\xba\xc3\nZoom=200\nSidebar=150\n\n[Audio]\nSoundVolume=0.5\n')]);

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-game-settings-'));
  const data = path.join(home, 'data');
  settingsFile = path.join(data, 'QELM80z', 'QELM.INI');
  fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
  fs.writeFileSync(settingsFile, original);
  const env = { ...process.env, XDG_DATA_HOME: data, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  // Past the first-run set-up, on a page of the desktop frame.
  await driver.execute(`localStorage.setItem('qelm.desktop', '{"setupSkipped":true}'); location.assign('/solo')`);
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.solo')`), 'the solo page', 20000);
});

after(async () => {
  await driver?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

const click = (selector) =>
  driver.execute(`const found = document.querySelector(arguments[0]); if (found) found.click(); return !!found`, [selector]);

test('the settings file comes back from the native read byte for byte', async () => {
  const answer = await driver.invoke('qelm_read_settings');
  assert.deepEqual(Buffer.from(answer.ok), original);
});

test('a zoom edited and saved changes only its line; every other byte stays', async () => {
  const opened = await driver.execute(
    `const button = [...document.querySelectorAll('.desk-bar button')].find((b) => b.querySelector('use')?.getAttribute('href') === '#i-settings');
     button?.click(); return !!button`);
  assert.ok(opened, 'the settings button');
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.settings-window')`), 'the settings dialog');
  assert.ok(await click('.settings-tab'));
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('[data-setting="zoom"] [role="combobox"]')`), 'the settings editor');
  assert.equal(await driver.execute(`return document.querySelector('[data-setting="sidebar"] .select-value').textContent.trim()`), '150%');

  assert.ok(await click('[data-setting="zoom"] [role="combobox"]'));
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.popup-list')`), 'the zoom choices');
  const chosen = await driver.execute(
    `const item = [...document.querySelectorAll('.popup-list [role="option"]')].find((o) => o.textContent.trim() === '200%');
     item?.click(); return !!item`);
  assert.ok(chosen, 'the 200% choice');
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.game-settings-actions.dirty')`), 'the unsaved mark');
  assert.ok(await click('.game-settings-save'));
  await driver.waitFor(() => driver.execute(`return !document.querySelector('.game-settings-actions.dirty')`), 'the save', 10000);

  const saved = fs.readFileSync(settingsFile);
  assert.equal(saved.length, expected.length);
  assert.ok(saved.equals(expected), `saved bytes differ at ${saved.findIndex((byte, at) => byte !== expected[at])}`);
  assert.equal(fs.existsSync(`${settingsFile}.launcher`), false);
});
