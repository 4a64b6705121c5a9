// One connection per user across windows, and moving to another node when one stops
// answering, in chromium against the stand-in service.
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { registerAccount, startStack } from './harness.mjs';

let stack;
let context;

before(async () => {
  stack = await startStack();
});

after(async () => {
  await stack?.stop();
});

beforeEach(async () => {
  await stack.control('POST', '/reset');
  await context?.close();
  context = await stack.profile();
  await registerAccount(stack.port, 'commander@example.com', 'Commander', 'password1');
});

const nodeNumber = (name) => (name === 'node-2' ? 2 : 1);

async function socketsOn(node) {
  const list = await stack.control('GET', '/sockets', undefined, node);
  return list.sockets ?? list;
}

/** The user's sockets on both nodes (each window picks its own node). */
async function allSockets() {
  return [...(await socketsOn(1)), ...(await socketsOn(2))];
}

async function signedInPage() {
  const page = await context.newPage();
  await page.goto(`${stack.pageUrl}/login`);
  await page.fill('#auth-account', 'Commander');
  await page.fill('#auth-password', 'password1');
  await page.click('button[type=submit]');
  await page.waitForURL(`${stack.pageUrl}/lobby`);
  return page;
}

const banner = (page) => page.locator('.conn-banner');

async function waitFor(what, check, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

test('a second window shows the connection in use, and "use here" moves it', async () => {
  const first = await signedInPage();
  await banner(first).waitFor({ state: 'detached' });
  await waitFor('the first socket', async () => (await allSockets()).length === 1);

  const second = await context.newPage();
  await second.goto(`${stack.pageUrl}/lobby`);
  await banner(second).getByText('This account is in use in another window or device').waitFor();
  assert.equal((await allSockets()).length, 1, 'the second window did not connect');

  await second.getByRole('button', { name: 'Use here' }).click();
  await banner(second).waitFor({ state: 'detached' });
  await banner(first).getByText('This account is in use in another window or device').waitFor();
  await first.getByRole('button', { name: 'Use here' }).waitFor();
  // One socket for the user: the first window let its own go.
  await waitFor('one socket', async () => (await allSockets()).length === 1);
});

test('signing out in one window sends the other back to sign-in', async () => {
  const first = await signedInPage();
  const second = await context.newPage();
  await second.goto(`${stack.pageUrl}/lobby`);
  await banner(second).waitFor();
  // What signing out does to the shared storage: the stored session goes away.
  await first.evaluate(() => localStorage.removeItem('qelm.session'));
  await second.waitForURL((url) => url.pathname === '/login' && url.searchParams.get('next') === '/lobby');
});

test('a window signed in as someone else reloads the other windows', async () => {
  await registerAccount(stack.port, 'other@example.com', 'Other', 'password1');
  const first = await signedInPage();
  const other = await context.newPage();
  await other.goto(`${stack.pageUrl}/lobby`);
  await banner(other).waitFor();
  await first.evaluate(() => localStorage.removeItem('qelm.session'));
  await other.waitForURL(/\/login/);
  await other.fill('#auth-account', 'Other');
  await other.fill('#auth-password', 'password1');
  await other.click('button[type=submit]');
  await other.waitForURL(`${stack.pageUrl}/lobby`);
  // The first window held Commander's session; it reloads into Other's.
  await first.waitForURL(/\/(lobby|login)/);
  await first.waitForFunction(() => performance.getEntriesByType('navigation')[0]?.type === 'reload', null, { timeout: 10000 });
});

test('the page moves to the other node when its node stops answering', async () => {
  const page = await signedInPage();
  const nodeName = await page.evaluate(() => sessionStorage.getItem('qelm.node'));
  assert.match(nodeName, /^node-[12]$/);
  const from = nodeNumber(nodeName);
  const to = 3 - from;
  await waitFor('the socket', async () => (await socketsOn(from)).length === 1);

  await stack.control('POST', '/faults', { path: '/*', status: 503, body: { code: 14, message: 'unavailable' } }, from);
  await stack.control('POST', '/sockets/drop', { terminate: true }, from);
  await banner(page).getByText('Connection lost, reconnecting…').waitFor();

  await waitFor('a socket on the other node', async () => (await socketsOn(to)).length === 1, 30000);
  await banner(page).waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => sessionStorage.getItem('qelm.node')), `node-${to}`);
  assert.equal(page.url(), `${stack.pageUrl}/lobby`);
});

test('the page broke no policy rule', () => {
  assert.deepEqual(stack.problems, []);
});
