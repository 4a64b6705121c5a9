// The account settings in chromium against the stand-in service: renaming, the password change,
// linking an e-mail to a guest, and signing out everywhere.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';

const env = useStack();

const toast = (page, text) => page.locator('.toast', { hasText: text });
const storedSession = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('qelm.session') ?? 'null'));
const userIdOf = (record) => JSON.parse(Buffer.from(record.token.split('.')[1], 'base64').toString()).uid;

async function signIn(page, account, password) {
  await page.goto(`${env.stack.pageUrl}/login`);
  await page.fill('#auth-account', account);
  await page.fill('#auth-password', password);
  await page.click('button[type=submit]');
  await page.waitForURL(`${env.stack.pageUrl}/lobby`);
}

async function openSettings(page) {
  await page.goto(`${env.stack.pageUrl}/settings`);
  await page.locator('.account-settings').waitFor();
}

async function serviceCall(method, path, { token, basic, body } = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (basic) headers.Authorization = `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}`;
  const response = await fetch(`http://127.0.0.1:${env.stack.port}${path}`, { method, headers, body: body && JSON.stringify(body) });
  return response.status;
}

async function socketsOf(userId) {
  const all = await Promise.all([1, 2].map((node) => env.stack.control('GET', '/sockets', undefined, node)));
  return all.flatMap((list) => list.sockets ?? list).filter((s) => s.user_id === userId);
}

describe('account changes', () => {
  test('a taken name is refused, a free one is saved, and the password changes only with the right current one', async () => {
    await registerAccount(env.stack.port, 'taken@example.com', 'Taken', 'password1');
    await registerAccount(env.stack.port, 'cmd@example.com', 'Commander', 'password1');
    const page = await env.context.newPage();
    await signIn(page, 'Commander', 'password1');
    await openSettings(page);

    const rename = page.locator('.account-rename button');
    assert.equal(await rename.isDisabled(), true);
    await page.fill('#account-username', 'taken');
    await rename.click();
    await toast(page, 'That username is taken').waitFor();
    await page.fill('#account-username', 'Commander_2');
    await rename.click();
    await toast(page, 'Saved').waitFor();
    await waitFor('the rename button to turn off', () => rename.isDisabled());

    await page.click('.account-password summary');
    await page.fill('#account-current', 'wrong-password');
    await page.fill('#account-new', 'new-password');
    await page.fill('#account-repeated', 'new-password');
    await page.click('.account-password button[type=submit]');
    await toast(page, 'The current password is incorrect').waitFor();
    assert.equal(await page.inputValue('#account-current'), 'wrong-password');
    await page.fill('#account-current', 'password1');
    await page.click('.account-password button[type=submit]');
    await waitFor('the password fields to empty', async () => (await page.inputValue('#account-current')) === '');
    const signInWith = (password) => serviceCall('POST', '/v2/account/authenticate/email?create=false&', { basic: true, body: { email: 'Commander_2', password } });
    assert.equal(await signInWith('new-password'), 200);
    assert.equal(await signInWith('password1'), 401);
  });

  test('a guest links an address typed in capitals, which is kept in lower case', async () => {
    const page = await env.context.newPage();
    await page.goto(`${env.stack.pageUrl}/login`);
    await page.getByRole('button', { name: 'Play as a guest' }).click();
    await page.waitForURL(`${env.stack.pageUrl}/lobby`);
    await openSettings(page);
    await page.locator('.account-guest').waitFor();
    await page.fill('#account-link-email', 'Kim.Lee@Example.COM');
    await page.fill('#account-link-password', 'password1');
    await page.click('.account-link button[type=submit]');
    await page.locator('.account-password summary').waitFor();
    assert.equal(await page.locator('.account-email .set-value').textContent(), 'kim.lee@example.com');
    assert.equal(await page.locator('.account-guest').count(), 0);
  });
});

describe('signing out everywhere', () => {
  test('ends the sessions of every device and closes their connections', async () => {
    // Both devices may pick the same node, where the one-socket-per-user rule would close the
    // first device's socket when the second connects; this test needs both connected at once.
    await env.stack.control('PUT', '/rules', { single_socket: false });
    await registerAccount(env.stack.port, 'cmd@example.com', 'Commander', 'password1');
    const page = await env.context.newPage();
    await signIn(page, 'Commander', 'password1');
    const otherDevice = await env.stack.profile();
    const other = await otherDevice.newPage();
    await signIn(other, 'Commander', 'password1');
    const otherRecord = await storedSession(other);
    const userId = userIdOf(otherRecord);
    await waitFor('both devices connected', async () => (await socketsOf(userId)).length === 2);

    await openSettings(page);
    await waitFor('the settings page connected', async () => (await socketsOf(userId)).length === 2);
    await page.locator('.account-danger button').click();
    await page.locator('.modal .btn-danger').click();
    await page.waitForURL(`${env.stack.pageUrl}/login`);
    assert.equal(await storedSession(page), null);
    assert.equal(await toast(page, 'other devices').count(), 0);
    await waitFor('no connection of the user left', async () => (await socketsOf(userId)).length === 0);
    assert.equal(await serviceCall('POST', '/v2/account/session/refresh', { basic: true, body: { token: otherRecord.refresh } }), 401);
    await otherDevice.close();
  });

  test('when the service cannot be told, this window still signs out and the sign-in page says so once', async () => {
    await registerAccount(env.stack.port, 'cmd@example.com', 'Commander', 'password1');
    const page = await env.context.newPage();
    await signIn(page, 'Commander', 'password1');
    await openSettings(page);
    for (const node of [1, 2]) {
      await env.stack.control('POST', '/faults', { method: 'POST', path: '/v2/rpc/account.logout_all', status: 503, body: { code: 14, message: 'unavailable' } }, node);
    }
    await page.locator('.account-danger button').click();
    await page.locator('.modal .btn-danger').click();
    await page.waitForURL(`${env.stack.pageUrl}/login`);
    await toast(page, 'Signed out on this device only: other devices may still be signed in.').waitFor();
    assert.equal(await storedSession(page), null);
    await page.reload();
    await page.locator('#auth-account').waitFor();
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.locator('.toast').count(), 0);
  });
});

test('the page broke no policy rule', () => {
  assert.deepEqual(env.stack.problems, []);
});
