// One connection per user across windows, and moving to another node when one stops
// answering, in chromium against the stand-in service.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';

const env = useStack();

beforeEach(async () => {
  await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
});

const nodeNumber = (name) => (name === 'node-2' ? 2 : 1);

async function socketsOn(node) {
  const list = await env.stack.control('GET', '/sockets', undefined, node);
  return list.sockets ?? list;
}

/** The user's sockets on both nodes (each window picks its own node). */
async function allSockets() {
  return [...(await socketsOn(1)), ...(await socketsOn(2))];
}

async function signedInPage() {
  const page = await env.context.newPage();
  await page.goto(`${env.stack.pageUrl}/login`);
  await page.fill('#auth-account', 'Commander');
  await page.fill('#auth-password', 'password1');
  await page.click('button[type=submit]');
  await page.waitForURL(`${env.stack.pageUrl}/lobby`);
  return page;
}

const banner = (page) => page.locator('.conn-banner');

test('a second window shows the connection in use, and "use here" moves it', async () => {
  const first = await signedInPage();
  await banner(first).waitFor({ state: 'detached' });
  await waitFor('the first socket', async () => (await allSockets()).length === 1);

  const second = await env.context.newPage();
  await second.goto(`${env.stack.pageUrl}/lobby`);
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
  const second = await env.context.newPage();
  await second.goto(`${env.stack.pageUrl}/lobby`);
  await banner(second).waitFor();
  // What signing out does to the shared storage: the stored session goes away.
  await first.evaluate(() => localStorage.removeItem('qelm.session'));
  await second.waitForURL((url) => url.pathname === '/login' && url.searchParams.get('next') === '/lobby');
});

test('a window signed in as someone else reloads the other windows', async () => {
  await registerAccount(env.stack.port, 'other@example.com', 'Other', 'password1');
  const first = await signedInPage();
  const other = await env.context.newPage();
  await other.goto(`${env.stack.pageUrl}/lobby`);
  await banner(other).waitFor();
  await first.evaluate(() => localStorage.removeItem('qelm.session'));
  await other.waitForURL(/\/login/);
  await other.fill('#auth-account', 'Other');
  await other.fill('#auth-password', 'password1');
  await other.click('button[type=submit]');
  await other.waitForURL(`${env.stack.pageUrl}/lobby`);
  // The first window held Commander's session; it reloads into Other's.
  await first.waitForURL(/\/(lobby|login)/);
  await first.waitForFunction(() => performance.getEntriesByType('navigation')[0]?.type === 'reload', null, { timeout: 10000 });
});

/** What another client of the same user does: signs in over the REST API and calls a procedure. */
async function fromAnotherClient(procedure) {
  const base = `http://127.0.0.1:${env.stack.port}`;
  const signIn = await fetch(`${base}/v2/account/authenticate/email?create=false&`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}` },
    body: JSON.stringify({ email: 'Commander', password: 'password1' }),
  });
  const { token } = await signIn.json();
  const answer = await fetch(`${base}/v2/rpc/${procedure}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify('{}'),
  });
  assert.equal(answer.status, 200);
}

test('after "sign out everywhere" on another device, a reload ends on the sign-in page', async () => {
  const page = await signedInPage();
  await banner(page).waitFor({ state: 'detached' });
  await fromAnotherClient('account.logout_all');
  await page.reload();
  await page.waitForURL((url) => url.pathname === '/login' && url.searchParams.get('next') === '/lobby');
  assert.equal(await page.evaluate(() => localStorage.getItem('qelm.session')), null);
});

for (const [action, refusal] of [['ban', 403], ['delete', 404]]) {
  test(`a refresh refused with ${refusal} (account ${action === 'ban' ? 'banned' : 'deleted'}) sends the page to sign-in for good`, async () => {
    // Tokens that always need a refresh before use (the page refreshes within a minute of expiry).
    await env.stack.control('PUT', '/lifetimes', { token_seconds: 30 });
    const page = await signedInPage();
    await banner(page).waitFor({ state: 'detached' });
    const record = await page.evaluate(() => JSON.parse(localStorage.getItem('qelm.session')));
    const userId = JSON.parse(Buffer.from(record.token.split('.')[1], 'base64').toString()).uid;
    await env.stack.control('POST', `/accounts/${action}`, { user_id: userId });
    await env.stack.control('POST', '/sockets/drop', {}, 1);
    await env.stack.control('POST', '/sockets/drop', {}, 2);
    await page.waitForURL((url) => url.pathname === '/login' && url.searchParams.get('next') === '/lobby', { timeout: 15000 });
    assert.equal(await page.evaluate(() => localStorage.getItem('qelm.session')), null);
    await page.waitForTimeout(3000);
    assert.deepEqual(await allSockets(), [], 'nothing reconnects');
  });
}

test('the page moves to the other node when its node stops answering', async () => {
  const page = await signedInPage();
  const nodeName = await page.evaluate(() => sessionStorage.getItem('qelm.node'));
  assert.match(nodeName, /^node-[12]$/);
  const from = nodeNumber(nodeName);
  const to = 3 - from;
  await waitFor('the socket', async () => (await socketsOn(from)).length === 1);

  await env.stack.control('POST', '/faults', { path: '/*', status: 503, body: { code: 14, message: 'unavailable' } }, from);
  await env.stack.control('POST', '/sockets/drop', { terminate: true }, from);
  await banner(page).getByText('Connection lost, reconnecting…').waitFor();

  await waitFor('a socket on the other node', async () => (await socketsOn(to)).length === 1, 30000);
  await banner(page).waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => sessionStorage.getItem('qelm.node')), `node-${to}`);
  assert.equal(page.url(), `${env.stack.pageUrl}/lobby`);
});

test('the page broke no policy rule', () => {
  assert.deepEqual(env.stack.problems, []);
});
