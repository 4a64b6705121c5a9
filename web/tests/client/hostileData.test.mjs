// What other players control, as a real server passes it on, in chromium against the stand-in
// service: a friend whose name is 127 bytes of right-to-left and CJK text made by another client,
// a room and a map with odd texts and no thumbnail, and a replay of their game saved. The page
// runs as in the launcher's window; no page error, and the room page keeps its layout (checked
// on the page and in a screenshot kept for a person to look at).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { Client } from '@heroiclabs/nakama-js';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';
import { Op, readyBridge, RoomBot, serverKey } from './roomBot.mjs';

const env = useStack();

/** 127 bytes: Hebrew, a right-to-left mark, Arabic, 34 CJK characters and an emoji. */
const farName = `שלום\u200fمرحبا${'名'.repeat(34)}🚀`;
const roomName = '<b>‮Ωmega</b> & "名前" 🚀';
const mapName = '“<img src=x onerror=alert(1)>” – €100 Ünïcödé';

async function signedInClient(host, port, email) {
  const client = new Client(serverKey, host, String(port), false, 10000, false);
  const session = await client.authenticateEmail(email, 'password1', false);
  return { client, session };
}

test('a far-away name, odd room and map texts and no thumbnail leave the pages whole, and the replay saves', async () => {
  assert.equal(Buffer.byteLength(farName), 127);
  const me = await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
  const { user_id: farId } = await env.stack.control('POST', '/accounts', { username: farName, email: 'far@example.com', password: 'password1' });
  const map = await env.stack.control('POST', '/maps', {
    name: mapName,
    players: 12,
    official: true,
    theater: 'x modal-backdrop',
    thumbnail: false,
    coop_ais: 2,
    coop_players: [0, 1],
    coop_enemies: 3,
  });
  RoomBot.map = map.sha256;

  // Friends before the page signs in.
  const far = await signedInClient('127.0.0.1', env.stack.port, 'far@example.com');
  const mine = await signedInClient('127.0.0.1', env.stack.port, 'commander@example.com');
  await far.client.addFriends(far.session, [mine.session.user_id]);
  await mine.client.addFriends(mine.session, [farId]);

  // A game of the two with a replay.
  const entry = (id, name, outcome) => ({ user_id: id, name, result: { outcome } });
  await env.stack.control('POST', '/history', {
    games: [
      {
        game_id: 'g-far',
        status: 'finished',
        started_at: '2026-01-01T08:00:00Z',
        finished_at: '2026-01-01T08:12:00Z',
        map_name: mapName,
        map_sha256: map.sha256,
        mode: 'normal',
        players: [entry(mine.session.user_id, 'Commander', 'win'), entry(farId, farName, 'loss')],
      },
    ],
  });
  const replay = JSON.stringify({ engine: 'stand-in', players: [farName], frames: [] });
  await env.stack.control('POST', '/replays', { game_id: 'g-far', data: gzipSync(replay).toString('base64url') });

  const page = await env.context.newPage();
  await page.addInitScript(readyBridge);
  const record = JSON.stringify({ token: me.token, refresh: me.refresh_token, remember: true });
  await page.addInitScript(`localStorage.setItem('qelm.session', ${JSON.stringify(record)})`);
  await page.goto(`${env.stack.pageUrl}/lobby`);
  const node = await waitFor('the page node', () => page.evaluate(() => sessionStorage.getItem('qelm.node')));
  const host = node === 'node-2' ? '127.0.0.2' : '127.0.0.1';

  // The friend in the rail, by the whole name.
  await page.locator('.rail-friend', { hasText: farName }).waitFor();

  // The friend's room in the lobby, with its odd name as text.
  const there = await signedInClient(host, env.stack.port, 'far@example.com');
  const socket = there.client.createSocket(false, false);
  await socket.connect(there.session, true);
  const bot = new RoomBot(there.client, there.session, socket);
  const roomId = await bot.createRoom({ name: roomName, capacity: 8 });
  await bot.join(roomId);
  const listed = page.locator('.room-name', { hasText: 'Ωmega' });
  await listed.waitFor();
  assert.equal((await listed.textContent()).trim(), roomName);

  // The room: the friend's seat and chat line by the whole name, the map's texts as text.
  await page.goto(`${env.stack.pageUrl}/rooms/${roomId}`);
  await page.getByRole('heading', { name: roomName }).waitFor();
  await page.locator('tr.seat-row', { hasText: farName }).waitFor();
  await bot.send(Op.Chat, { text: `${'مرحبا '.repeat(20)}<script>alert(1)</script>` });
  await page.locator('.room-chat', { hasText: '<script>alert(1)</script>' }).waitFor();
  await page.locator('.room-chat', { hasText: farName }).first().waitFor();
  await page.getByText(mapName).first().waitFor();
  await page.waitForTimeout(500);

  // The layout holds at the window's default size: nothing wider than the window, the map
  // picture's fallback small and plainly tinted, the title bar's buttons on top and reachable.
  const layout = await page.evaluate(() => {
    const box = (element) => element?.getBoundingClientRect().toJSON() ?? null;
    const topAt = (element) => {
      const r = element.getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('button') === element;
    };
    const fallbacks = [...document.querySelectorAll('img.map-preview')];
    return {
      width: window.innerWidth,
      scrollWidth: document.documentElement.scrollWidth,
      fallbacks: fallbacks.map((img) => ({ classes: [...img.classList], box: box(img) })),
      controls: [...document.querySelectorAll('.win-controls button')].map(topAt),
      seat: box(document.querySelector('tr.seat-row')),
      injected: document.querySelectorAll('img[src="x"]').length + [...document.scripts].filter((script) => script.textContent.includes('alert(1)')).length,
    };
  });
  const shot = path.join(process.env.QELM_SCREENSHOT_DIR ?? os.tmpdir(), 'qelm-hostile-room.png');
  fs.writeFileSync(shot, await page.screenshot());
  assert.ok(layout.scrollWidth <= layout.width, `the page is wider than the window: ${JSON.stringify(layout)}`);
  assert.ok(layout.fallbacks.length > 0, 'the map shows its local picture');
  for (const fallback of layout.fallbacks) {
    assert.deepEqual(fallback.classes, ['map-thumb', 'map-preview', 'theater-snow']);
    assert.ok(fallback.box.width < layout.width / 2, `a map picture covers the window: ${JSON.stringify(fallback)}`);
  }
  assert.ok(layout.controls.length > 0 && layout.controls.every(Boolean), `the title bar's buttons are covered: ${JSON.stringify(layout.controls)}`);
  assert.ok(layout.seat && layout.seat.right <= layout.width, `the seat row runs past the window: ${JSON.stringify(layout.seat)}`);
  assert.ok(layout.seat.height < 100, `a long name stretches the seat row: ${JSON.stringify(layout.seat)}`);
  assert.equal(layout.injected, 0);

  // The replay of their game, saved unpacked.
  await page.goto(`${env.stack.pageUrl}/replays`);
  const row = page.locator('.replay-row[data-game=g-far]');
  await row.waitFor();
  await row.getByRole('button', { name: 'Download' }).click();
  const saved = await waitFor('the save command', () => page.evaluate(() => window.__QELM_CALLS__.find(([command]) => command === 'qelm_save_file')));
  assert.equal(saved[1].name, 'qelm80z-g-far.json');
  assert.equal(Buffer.from(saved[1].bytes).toString(), replay);

  bot.socket.disconnect(false);
  assert.deepEqual(env.stack.problems, []);
});
