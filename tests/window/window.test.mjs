// The launcher's real window under a WebDriver: the page served from the
// embedded assets, the bridge's answers and refusals, and that nothing but
// the application's own page can invoke a command.
//
// Usage: node window.test.mjs <path of qelm80z-launcher>
// Needs a display and a session bus (xvfb-run ... dbus-run-session --).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Driver } from './webdriver.mjs';

const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build/qelm80z-launcher');
const refusal = "invocation refused: only the application's own page may invoke commands";

let driver;
let home;
let foreign;
const foreignRequests = [];

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-'));
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  foreign = http.createServer((request, response) => {
    foreignRequests.push(request.url);
    response.setHeader('content-type', 'text/html');
    response.end('<!doctype html><script>window.webkit.messageHandlers.qelm.postMessage({c:"qelm_quit"})</script>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  await driver.waitFor(async () => driver.execute('return typeof window.__QELM__ === "object"'), 'the bridge');
});

after(async () => {
  await driver?.stop();
  foreign?.close();
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

test('the window opens at /login, served from the embedded assets', async () => {
  assert.equal(await driver.url(), 'app://localhost/login');
  const html = await driver.execute('return document.documentElement.outerHTML');
  assert.match(html, /<div id="app"/);
  const policy = await driver.executeAsync(
    `const done = arguments[0];
     fetch('/login').then((r) => done(r.headers.get('content-security-policy')), (e) => done('failed: ' + e));`);
  assert.match(policy, /default-src 'self'/);
});

test('the bridge answers the launcher commands and rejects with bare texts', async () => {
  assert.deepEqual(await driver.invoke('qelm_page_ready'), { ok: null });
  assert.deepEqual(await driver.invoke('qelm_no_such_command'), { error: 'command qelm_no_such_command not found' });
  assert.deepEqual(await driver.invoke('QELM_PAGE_READY'), { error: 'command QELM_PAGE_READY not found' });
  assert.deepEqual(await driver.invoke('qelm_page_ready', 'not an object'),
                   { error: 'invalid args for command `qelm_page_ready`: expected a map' });
});

test('shell commands follow the permission set', async () => {
  const closed = await driver.invoke('shell:window.close');
  assert.ok(closed.error, `shell:window.close was answered: ${JSON.stringify(closed)}`);
  const maximized = await driver.invoke('shell:window.is_maximized');
  assert.equal(typeof maximized.ok, 'boolean', JSON.stringify(maximized));
  assert.equal(await driver.url(), 'app://localhost/login');
});

test('the drag region toggles maximizing on a double press on itself, not on its children', async () => {
  const maximized = async () => (await driver.invoke('shell:window.is_maximized')).ok;
  const press = (selector, detail) => driver.execute(
    `const target = document.querySelector(arguments[0]);
     target.dispatchEvent(new MouseEvent('mousedown', { button: 0, detail: arguments[1], bubbles: true }));`,
    [selector, detail]);
  await driver.execute(
    `const bar = document.createElement('div');
     bar.id = 'bar'; bar.setAttribute('data-qelm-drag-region', '');
     bar.innerHTML = '<button id="child">x</button>';
     document.body.appendChild(bar);`);
  assert.equal(await maximized(), false);
  await press('#bar', 2);
  await driver.waitFor(async () => (await maximized()) === true, 'the window maximized');
  await press('#child', 2);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await maximized(), true);
  await press('#bar', 2);
  await driver.waitFor(async () => (await maximized()) === false, 'the window restored');
});

test('the bridge is injected into the top frame only, and a frame of another origin cannot invoke', async () => {
  await driver.execute(
    `const frame = document.createElement('iframe');
     frame.id = 'foreign'; frame.setAttribute('sandbox', 'allow-scripts'); frame.srcdoc = '<p>other origin</p>';
     document.body.appendChild(frame);`);
  const frame = await driver.waitFor(async () => {
    const element = await driver.call('POST', '/element', { using: 'css selector', value: '#foreign' });
    return element;
  }, 'the frame');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await driver.switchToFrame(frame);
  try {
    assert.equal(await driver.execute('return origin'), 'null');
    assert.equal(await driver.execute('return typeof window.__QELM__'), 'undefined');
    const forged = await driver.executeAsync(
      `const done = arguments[0];
       const handlers = window.webkit && window.webkit.messageHandlers;
       if (!handlers || !handlers.qelm) { done({ unreachable: true }); return; }
       handlers.qelm.postMessage({ t: 'guess', c: 'qelm_page_ready', j: '{}', k: [], b: [] })
         .then((answer) => done({ answer }), (error) => done({ rejected: String(error) }));`);
    console.log('forged invocation from the frame:', JSON.stringify(forged));
    assert.ok(forged.unreachable || forged.rejected || forged.answer?.e === refusal, JSON.stringify(forged));
  } finally {
    await driver.switchToParent();
  }
});

test('the window does not navigate away from the application', async () => {
  const address = `http://127.0.0.1:${foreign.address().port}/`;
  try { await driver.navigate(address, 3000); } catch { /* a refused navigation may be reported as an error */ }
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await driver.url(), 'app://localhost/login');
  assert.deepEqual(foreignRequests, []);
  assert.deepEqual(await driver.invoke('qelm_page_ready'), { ok: null });
});
