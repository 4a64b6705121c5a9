// Quick match in chromium against the stand-in service: two launcher windows of two users search
// the 1v1 queue, both accept the match and land in the same ranked room; a closed queue is told,
// and a cancelled search leaves no ticket behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';
import { readyBridge } from './roomBot.mjs';

const env = useStack();

/** A launcher window of its own profile, signed in and on the lobby page. */
async function signedInWindow(context, name) {
  await registerAccount(env.stack.port, `${name.toLowerCase()}@example.com`, name, 'password1');
  await context.addInitScript(readyBridge);
  const page = await context.newPage();
  await page.goto(`${env.stack.pageUrl}/login`);
  await page.fill('#auth-account', name);
  await page.fill('#auth-password', 'password1');
  await page.click('button[type=submit]');
  await page.waitForURL(/\/lobby/);
  return page;
}

async function searchOneVsOne(page) {
  await page.getByRole('button', { name: 'Matchmaking', exact: true }).click();
  await page.getByRole('button', { name: /^1v1/ }).click();
  await page.getByRole('button', { name: 'Find a match' }).click();
}

const searching = (page) => page.getByText('You can keep browsing while we search').waitFor();

const waitingTickets = async () => (await env.stack.control('GET', '/matchmaker')).tickets;

test('two players search 1v1, both accept and meet in the ranked room', async () => {
  await env.stack.control('POST', '/maps', { name: 'Test map', players: 4, official: true });
  await env.stack.control('PUT', '/matchmaker', { interval_ms: 50 });
  const otherContext = await env.stack.profile();
  try {
    const pages = [await signedInWindow(env.context, 'Hana'), await signedInWindow(otherContext, 'Gus')];

    // While the ranked node takes no tickets the search says so and nothing waits.
    await env.stack.control('PUT', '/matchmaker', { draining: true });
    await searchOneVsOne(pages[0]);
    await pages[0].locator('.toast', { hasText: 'Ranked matchmaking is not available yet' }).waitFor();
    await env.stack.control('PUT', '/matchmaker', { draining: false });

    // A search cancelled at once leaves nothing waiting on the service.
    await searchOneVsOne(pages[0]);
    await searching(pages[0]);
    await pages[0].getByRole('button', { name: 'Cancel' }).click();
    await pages[0].getByRole('button', { name: 'Find a match' }).waitFor();
    await waitFor('no waiting ticket', async () => (await waitingTickets()).length === 0);

    // The first waits alone in the queue; the second is matched with it at once.
    await searchOneVsOne(pages[0]);
    await searching(pages[0]);
    await searchOneVsOne(pages[1]);
    for (const page of pages) {
      const dialog = page.getByRole('dialog', { name: 'Match found!' });
      await dialog.getByText('Your 1v1 game is ready. Accept to enter the room.').waitFor();
      await dialog.getByRole('button', { name: 'Accept' }).click();
    }
    for (const page of pages) await page.waitForURL(/\/rooms\//);
    const ids = pages.map((page) => decodeURIComponent(new URL(page.url()).pathname.split('/').pop()));
    assert.equal(ids[0], ids[1]);
    assert.match(ids[0], /\.node-1$/, 'ranked rooms live on the ranked node');
    for (const page of pages) await page.getByRole('heading', { name: 'Ranked 1v1' }).waitFor();
    const rooms = await env.stack.control('GET', '/rooms');
    const room = rooms.rooms.find((r) => r.id === ids[0]);
    assert.equal(room.state.mode, 'ranked');
    assert.deepEqual(room.state.members.map((m) => m.name).sort(), ['Gus', 'Hana']);
    assert.deepEqual(await waitingTickets(), []);
    assert.deepEqual(env.stack.problems, []);
  } finally {
    await otherContext.close();
  }
});
