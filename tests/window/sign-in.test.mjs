// The launcher's real window registers and signs in against the stand-in game service: the
// page's origin passes the service's CORS answers and the window's content policy.
//
// Usage: node sign-in.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display and a session bus (xvfb-run ... dbus-run-session --), and 127.0.0.1:7350 free:
// the launcher's policy allows the local service at that address only.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { configureRetailFolder } from './retail.mjs';
import { Driver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceDir = path.resolve(here, '../../sim/service');
const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build-client/qelm80z-launcher');
const service = 'http://127.0.0.1:7350';

let driver;
let home;
let child;

function portFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

async function control(method, route, body) {
  const response = await fetch(`${service}/__test${route}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status}`);
  return response.json();
}

const sockets = async () => {
  const list = await control('GET', '/sockets');
  return list.sockets ?? list;
};

/** Another client of the same user: signs in over the REST API and calls a procedure. */
async function fromAnotherClient(account, password, procedure) {
  const signIn = await fetch(`${service}/v2/account/authenticate/email?create=false&`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}` },
    body: JSON.stringify({ email: account, password }),
  });
  const { token } = await signIn.json();
  const answer = await fetch(`${service}/v2/rpc/${procedure}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify('{}'),
  });
  assert.equal(answer.status, 200);
}

async function signInAs(account, password) {
  // The old document is marked, so that its form is not taken for the new one.
  await driver.execute('window.__leaving = true; localStorage.removeItem("qelm.session"); location.assign("/login")');
  await driver.waitFor(() => driver.execute('return !window.__leaving && !!document.querySelector("#auth-account")'), 'the sign-in form');
  await typeInto('#auth-account', account);
  await typeInto('#auth-password', password);
  await click('button[type=submit]');
  await driver.waitFor(async () => (await url()) === 'app://localhost/lobby', 'the lobby', 20000);
  await driver.waitFor(async () => (await sockets()).length === 1, 'one socket of the user', 15000);
}

// Sets a field the way typing does, so that the page's bindings see it.
const typeInto = (selector, value) => driver.execute(
  `const input = document.querySelector(arguments[0]);
   input.value = arguments[1];
   input.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]);
const click = (selector) => driver.execute('document.querySelector(arguments[0]).click()', [selector]);
const url = () => driver.url();

before(async () => {
  assert.ok(await portFree(7350), 'the window test needs 127.0.0.1:7350 for the stand-in service');
  child = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', '7350', '--test-control'], {
    cwd: serviceDir, stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => { seen += chunk; if (seen.includes('service ready')) resolve(); });
    child.once('exit', (code) => reject(new Error(`the service ended with ${code}: ${seen}`)));
  });
  child.stdout.resume();

  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-sign-in-'));
  // The engine ready, so that the first-run screen does not stand in for the pages.
  configureRetailFolder(home);
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await url()) === 'app://localhost/login', 'the window at /login');
  await driver.waitFor(() => driver.execute('return !!document.querySelector("#auth-account")'), 'the sign-in form', 15000);
});

after(async () => {
  await driver?.stop();
  child?.kill('SIGTERM');
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

test('a new user registers in the window and the socket connects', async () => {
  await control('POST', '/reset');
  await click('a[href^="/register"]');
  await driver.waitFor(async () => (await url()).startsWith('app://localhost/register'), 'the registration page');
  await driver.waitFor(() => driver.execute('return !!document.querySelector("#auth-email")'), 'the registration form');
  await typeInto('#auth-email', 'window.user@example.com');
  await typeInto('#auth-username', 'WindowUser');
  await typeInto('#auth-password', 'password1');
  await typeInto('#auth-confirm', 'password1');
  await click('button[type=submit]');
  await driver.waitFor(async () => (await url()) === 'app://localhost/lobby', 'the lobby', 20000);
  await driver.waitFor(async () => {
    const list = await control('GET', '/sockets');
    return (list.sockets ?? list).length === 1;
  }, 'the socket of the new user', 15000);
  const stored = await driver.execute('return JSON.parse(localStorage.getItem("qelm.session"))');
  assert.equal(stored.remember, true);
});

test('the user signs in again with the name', async () => {
  await driver.execute('localStorage.removeItem("qelm.session"); location.assign("/login")');
  await driver.waitFor(() => driver.execute('return !!document.querySelector("#auth-account")'), 'the sign-in form');
  await typeInto('#auth-account', 'WindowUser');
  await typeInto('#auth-password', 'password1');
  await click('button[type=submit]');
  await driver.waitFor(async () => (await url()) === 'app://localhost/lobby', 'the lobby', 20000);
  await driver.waitFor(async () => {
    const list = await control('GET', '/sockets');
    return (list.sockets ?? list).length === 1;
  }, 'one socket of the user', 15000);
});

test('after "sign out everywhere" from another client, a reload ends on the sign-in page', async () => {
  await signInAs('WindowUser', 'password1');
  await fromAnotherClient('WindowUser', 'password1', 'account.logout_all');
  await driver.execute('location.reload()');
  await driver.waitFor(async () => (await url()).startsWith('app://localhost/login'), 'the sign-in page', 20000);
  assert.equal(await driver.execute('return localStorage.getItem("qelm.session")'), null);
});

test('a socket upgrade held past the connect time-out is given up, and the live socket stays', async () => {
  await signInAs('WindowUser', 'password1');
  // The next upgrade is held for 35 s, past the client library's 30 s connect time-out.
  await control('POST', '/faults', { path: '/ws', delay_ms: 35000, times: 1 });
  await control('POST', '/sockets/drop', {});
  await driver.waitFor(async () => (await sockets()).length === 1, 'the socket after the time-out', 45000);
  // The held upgrade is released at 35 s; give it time to arrive.
  await new Promise((resolve) => setTimeout(resolve, 8000));
  assert.equal((await sockets()).length, 1);
  const banner = await driver.execute('return document.querySelector(".conn-banner")?.textContent ?? ""');
  assert.doesNotMatch(banner, /in use in another window or device/);
  assert.equal(banner, '');
});

