// The lobby in chromium: rooms that another user opens, changes and closes show in the list
// through the live room stream, without the page asking for the list again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';
import { readyBridge, RoomBot } from './roomBot.mjs';

const env = useStack();

test("another user's room appears, changes and goes away without a refresh of the list", async () => {
  await registerAccount(env.stack.port, 'hana@example.com', 'Hana', 'password1');
  RoomBot.map = (await env.stack.control('POST', '/maps', { name: 'Test map', players: 4, official: true })).sha256;
  await env.context.addInitScript(readyBridge);
  const page = await env.context.newPage();
  // Every listing, those still unanswered, and whether one was asked after the stream was watched.
  const isListing = (request) => request.url().includes('/v2/rpc/lobby.rooms');
  let listings = 0;
  let unanswered = 0;
  let watched = false;
  let listedSinceWatched = false;
  page.on('request', (request) => {
    if (!isListing(request)) return;
    listings++;
    unanswered++;
    listedSinceWatched ||= watched;
  });
  const answered = (request) => {
    if (isListing(request)) unanswered--;
  };
  page.on('requestfinished', answered);
  page.on('requestfailed', answered);
  page.on('websocket', (socket) => socket.on('framesent', ({ payload }) => {
    if (String(payload).includes('lobby.watch')) watched = true;
  }));
  await page.goto(`${env.stack.pageUrl}/login`);
  await page.fill('#auth-account', 'Hana');
  await page.fill('#auth-password', 'password1');
  await page.click('button[type=submit]');
  await page.waitForURL(/\/lobby/);
  await page.getByText('No rooms', { exact: true }).waitFor();
  const node = await waitFor('the page node', () => page.evaluate(() => sessionStorage.getItem('qelm.node')));
  const bot = await RoomBot.signUp(node === 'node-2' ? '127.0.0.2' : '127.0.0.1', env.stack.port, 'Gus');
  // Past the first listings: the page lists the rooms again once it watches the stream, and from
  // then on only every two minutes.
  await waitFor('the listing after the stream is watched', () => listedSinceWatched && unanswered === 0);
  const before = listings;

  const id = await bot.createRoom({ name: 'Streamed room' });
  const row = page.locator(`tr[data-room="${id}"]`);
  await row.getByText('Streamed room').waitFor({ timeout: 4000 });
  await bot.join(id);
  await row.getByText('1/4').waitFor({ timeout: 4000 });
  await bot.socket.leaveMatch(id);
  await row.waitFor({ state: 'detached', timeout: 4000 });
  assert.equal(listings, before);
  bot.close();
});
