// Registration, sign-in, guest play, password reset and restoring a session, in chromium
// against the stand-in service.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';

const env = useStack();

const storedSession = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('qelm.session') ?? 'null'));

/** The user's sockets on a node, as the service sees them. */
async function socketsOf(userId, node = 1) {
  const list = await env.stack.control('GET', '/sockets', undefined, node);
  return (list.sockets ?? list).filter((s) => s.user_id === userId);
}

async function onlineUser(page) {
  const record = await storedSession(page);
  assert.ok(record, 'a stored session');
  const userId = JSON.parse(Buffer.from(record.token.split('.')[1], 'base64').toString()).uid;
  const nodeName = await page.evaluate(() => sessionStorage.getItem('qelm.node'));
  const node = nodeName === 'node-2' ? 2 : 1;
  await waitFor('the socket of the signed-in user', async () => (await socketsOf(userId, node)).length === 1);
  return userId;
}

async function signIn(page, account, password, next) {
  await page.goto(`${env.stack.pageUrl}/login${next ? `?next=${encodeURIComponent(next)}` : ''}`);
  await page.fill('#auth-account', account);
  await page.fill('#auth-password', password);
  await page.click('button[type=submit]');
}

describe('registration', () => {
  test('a new user registers, is remembered and connects', async () => {
    const page = await env.context.newPage();
    await page.goto(`${env.stack.pageUrl}/register`);
    await page.fill('#auth-email', 'new.player@example.com');
    await page.fill('#auth-username', '  Player_1  ');
    await page.fill('#auth-password', 'correct horse');
    await page.fill('#auth-confirm', 'correct horse');
    await page.click('button[type=submit]');
    await page.waitForURL(`${env.stack.pageUrl}/lobby`);
    assert.equal((await storedSession(page)).remember, true);
    await onlineUser(page);
    const account = await page.evaluate(async (port) => {
      const record = JSON.parse(localStorage.getItem('qelm.session'));
      const answer = await fetch(`http://127.0.0.1:${port}/v2/account`, { headers: { Authorization: `Bearer ${record.token}` } });
      return answer.json();
    }, env.stack.port);
    assert.equal(account.user.username, 'Player_1');
    assert.equal(account.email, 'new.player@example.com');
  });

  test('a taken name is refused with its own text, and nothing is sent for a bad form', async () => {
    await registerAccount(env.stack.port, 'first@example.com', 'taken', 'password1');
    const page = await env.context.newPage();
    await page.goto(`${env.stack.pageUrl}/register`);
    await page.click('button[type=submit]');
    const alerts = await page.locator('[role=alert]').allTextContents();
    assert.deepEqual(alerts, ['Invalid email', 'Invalid username', 'Passwords need at least 8 characters']);
    await page.fill('#auth-email', 'second@example.com');
    await page.fill('#auth-username', 'TAKEN');
    await page.fill('#auth-password', 'password1');
    await page.fill('#auth-confirm', 'password1');
    await page.click('button[type=submit]');
    await page.getByText('That username is taken').waitFor();
    assert.equal(page.url(), `${env.stack.pageUrl}/register`);
  });
});

describe('sign-in', () => {
  for (const [how, account] of [['with the user name', 'Commander'], ['with the address', 'commander@example.com']]) {
    test(`signs in ${how}`, async () => {
      await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
      const page = await env.context.newPage();
      await signIn(page, `  ${account} `, 'password1');
      await page.waitForURL(`${env.stack.pageUrl}/lobby`);
      await onlineUser(page);
    });
  }

  test('an empty form sends nothing; a wrong password keeps the form as typed and says so', async () => {
    await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
    const page = await env.context.newPage();
    const asked = [];
    page.on('request', (request) => {
      if (request.url().includes('/v2/account/authenticate')) asked.push(request.url());
    });
    await page.goto(`${env.stack.pageUrl}/login`);
    await page.fill('#auth-account', '   ');
    await page.click('button[type=submit]');
    assert.deepEqual(await page.locator('[role=alert]').allTextContents(), ['Enter your username or email', 'Enter your password']);
    assert.deepEqual(asked, []);
    await signIn(page, 'Commander', 'wrong password');
    await page.getByText('Wrong username/email or password').waitFor();
    assert.equal(await page.inputValue('#auth-account'), 'Commander');
    assert.equal(await page.inputValue('#auth-password'), 'wrong password');
    assert.equal(await storedSession(page), null);
  });

  test('the return path is followed only when it stays on the page', async () => {
    await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
    const page = await env.context.newPage();
    await signIn(page, 'Commander', 'password1', '//evil.example/x');
    await page.waitForURL(`${env.stack.pageUrl}/lobby`);
    await env.context.clearCookies();
    await page.evaluate(() => localStorage.removeItem('qelm.session'));
    await page.goto(`${env.stack.pageUrl}/login?next=${encodeURIComponent('/rooms/r1')}`);
    await page.getByText('You are invited to a game').waitFor();
  });

  test('a guest plays with a device id kept on this computer', async () => {
    const page = await env.context.newPage();
    await page.goto(`${env.stack.pageUrl}/login`);
    await page.getByRole('button', { name: 'Play as a guest' }).click();
    await page.waitForURL(`${env.stack.pageUrl}/lobby`);
    await onlineUser(page);
    const device = await page.evaluate(() => localStorage.getItem('qelm.device'));
    assert.match(device, /^[0-9a-f-]{36}$/);
  });

  test('a session comes back after a reload', async () => {
    await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
    const page = await env.context.newPage();
    await signIn(page, 'Commander', 'password1');
    await page.waitForURL(`${env.stack.pageUrl}/lobby`);
    const userId = await onlineUser(page);
    await page.reload();
    await page.waitForLoadState('networkidle');
    assert.equal(page.url(), `${env.stack.pageUrl}/lobby`);
    assert.equal(await onlineUser(page), userId);
    await page.goto(`${env.stack.pageUrl}/login`);
    await page.waitForURL(`${env.stack.pageUrl}/lobby`);
  });
});

describe('refusals answered by the server itself', () => {
  for (const answers of ['module', 'server']) {
    test(`show the page's texts with the ${answers}'s answers`, async () => {
      await env.stack.control('PUT', '/rules', { auth_answers: answers });
      await registerAccount(env.stack.port, 'taken@example.com', 'Taken', 'password1');
      const page = await env.context.newPage();
      await signIn(page, 'nobody@example.com', 'password1');
      await page.getByText('Wrong username/email or password').waitFor();

      const register = async (email, username) => {
        await page.goto(`${env.stack.pageUrl}/register`);
        await page.fill('#auth-email', email);
        await page.fill('#auth-username', username);
        await page.fill('#auth-password', 'password1');
        await page.fill('#auth-confirm', 'password1');
        await page.click('button[type=submit]');
      };
      await register('fresh@example.com', 'taken');
      await page.getByText('That username is taken').waitFor();
      // The address has an account and this is its password: no silent sign-in to that account.
      await register('taken@example.com', 'Newcomer');
      await page.getByText('That email is registered').waitFor();
      assert.equal(page.url(), `${env.stack.pageUrl}/register`);
      assert.equal(await storedSession(page), null);
    });
  }
});

describe('password reset', () => {
  test('a reset link sets a new password once', async () => {
    await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
    const page = await env.context.newPage();
    await page.goto(`${env.stack.pageUrl}/login`);
    await page.getByRole('link', { name: 'Forgot password?' }).click();
    await page.waitForURL(`${env.stack.pageUrl}/forgot`);
    await page.fill('#forgot-email', ' commander@example.com ');
    await page.click('button[type=submit]');
    await page.getByText('If that email is registered, a reset link is on its way. It is valid for 30 minutes.').waitFor();
    const { token, email } = await env.stack.control('GET', '/reset-token');
    assert.equal(email, 'commander@example.com');

    await page.goto(`${env.stack.pageUrl}/reset?token=${encodeURIComponent(token)}`);
    await page.fill('#reset-password', 'new password');
    await page.fill('#reset-confirm', 'new password');
    await page.click('button[type=submit]');
    await page.getByText('Password updated. Sign in with the new password.').waitFor();

    await page.goto(`${env.stack.pageUrl}/reset?token=${encodeURIComponent(token)}`);
    await page.fill('#reset-password', 'another one');
    await page.fill('#reset-confirm', 'another one');
    await page.click('button[type=submit]');
    await page.getByText('The link is invalid or expired').waitFor();

    await signIn(page, 'Commander', 'new password');
    await page.waitForURL(`${env.stack.pageUrl}/lobby`);
  });

  test('an unknown address gets the same answer, and a link without a token offers a new one', async () => {
    const page = await env.context.newPage();
    await page.goto(`${env.stack.pageUrl}/forgot`);
    await page.fill('#forgot-email', 'nobody@example.com');
    await page.click('button[type=submit]');
    await page.getByText('If that email is registered, a reset link is on its way. It is valid for 30 minutes.').waitFor();
    await page.goto(`${env.stack.pageUrl}/reset`);
    await page.getByText('The link is invalid or expired').waitFor();
    await page.getByRole('link', { name: 'Get a new reset link' }).click();
    await page.waitForURL(`${env.stack.pageUrl}/forgot`);
  });
});

describe('identity-provider return', () => {
  test('an error in the return shows the failure at once, without asking the service', async () => {
    const page = await env.context.newPage();
    const asked = [];
    page.on('request', (request) => {
      if (request.url().includes('/v2/account/authenticate')) asked.push(request.url());
    });
    await page.goto(`${env.stack.pageUrl}/oauth/github/callback?error=access_denied&code=abc123def`);
    await page.getByText('Sign-in failed. Please try again.').waitFor();
    await page.getByRole('link', { name: 'Back to sign-in' }).waitFor();
    assert.deepEqual(asked, []);
  });

  test('a one-time code signs in and returns to the remembered page', async () => {
    const page = await env.context.newPage();
    await page.goto(`${env.stack.pageUrl}/login`);
    await page.evaluate(() => sessionStorage.setItem('qelm.next', '/rooms/r7'));
    await page.goto(`${env.stack.pageUrl}/oauth/github/callback?code=provider-code-1`);
    await page.waitForURL(`${env.stack.pageUrl}/rooms/r7`);
    await onlineUser(page);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('qelm.next')), null);
  });
});

test('the page broke no policy rule', () => {
  assert.deepEqual(env.stack.problems, []);
});
