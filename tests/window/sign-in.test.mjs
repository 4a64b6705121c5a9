// The launcher's real window registers and signs in against the stand-in game service: the
// page's origin passes the service's CORS answers and the window's content policy.
//
// Usage: node sign-in.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display and a session bus (xvfb-run ... dbus-run-session --), and 127.0.0.1:7350 free:
// the launcher's policy allows the local service at that address only.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { control, makeProfile, openWindow, pageOf, rest, rpc, startService } from './stack.mjs';

let driver;
let profile;
let child;

const sockets = async () => {
  const list = await control('GET', '/sockets');
  return list.sockets ?? list;
};

/** Another client of the same user: signs in over the REST API and calls a procedure. */
async function fromAnotherClient(account, password, procedure) {
  const { token } = await rest('POST', '/v2/account/authenticate/email?create=false&', { body: { email: account, password } });
  await rpc(token, procedure, {});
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

const typeInto = (selector, value) => pageOf(driver).typeInto(selector, value);
const click = (selector) => pageOf(driver).click(selector);
const url = () => driver.url();

before(async () => {
  child = await startService();
  // With a retail folder: the first-run panel does not stand over the sign-in page.
  profile = makeProfile('qelm-window-sign-in-', { retail: true });
  driver = await openWindow(profile);
  await driver.waitFor(async () => (await url()) === 'app://localhost/login', 'the window at /login');
  await driver.waitFor(() => driver.execute('return !!document.querySelector("#auth-account")'), 'the sign-in form', 15000);
});

after(async () => {
  await driver?.stop();
  child?.kill('SIGTERM');
  profile?.remove();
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
  const { released } = await control('GET', '/faults');
  // The next upgrade is held for 35 s, past the client library's 30 s connect time-out.
  await control('POST', '/faults', { path: '/ws', delay_ms: 35000, times: 1 });
  await control('POST', '/sockets/drop', {});
  await driver.waitFor(async () => (await sockets()).length === 1, 'the socket after the time-out', 45000);
  const [live] = await sockets();
  // The service lets the held upgrade go at 35 s: it either completes it, replacing the live
  // socket at once, or finds the window gone from it.
  await driver.waitFor(async () => (await control('GET', '/faults')).released > released, 'the end of the held upgrade', 15000);
  assert.deepEqual((await sockets()).map((socket) => socket.id), [live.id]);
  const banner = await driver.execute('return document.querySelector(".conn-banner")?.textContent ?? ""');
  assert.doesNotMatch(banner, /in use in another window or device/);
  assert.equal(banner, '');
});

