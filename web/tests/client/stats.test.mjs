// Statistics, leaderboards and the replay list in chromium against the stand-in service, with
// games, standings, leaderboards and replays seeded through its test control.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import { recordingBridge } from '../e2e/browser.mjs';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';

const env = useStack();

async function player(email, name) {
  const session = await registerAccount(env.stack.port, email, name, 'password1');
  const id = JSON.parse(Buffer.from(session.token.split('.')[1], 'base64url').toString()).uid;
  return { ...session, id, name };
}

/** A page signed in as the player (the stored session is restored at start). */
async function signedInPage(who, init = '') {
  const page = await env.context.newPage();
  const record = JSON.stringify({ token: who.token, refresh: who.refresh_token, remember: true });
  await page.addInitScript(`localStorage.setItem('qelm.session', ${JSON.stringify(record)});${init}`);
  return page;
}

const minute = (n) => new Date(Date.UTC(2026, 0, 1, 8, 0) + n * 60000).toISOString();

/** n finished duels of a and b, g1 the oldest; a wins the odd ones. */
function duels(a, b, n) {
  return Array.from({ length: n }, (_, i) => {
    const winner = i % 2 === 0 ? a.id : b.id;
    const entry = (p) => ({ user_id: p.id, name: p.name, result: { outcome: winner === p.id ? 'win' : 'loss' }, rating_delta: winner === p.id ? 10 : -10 });
    return {
      game_id: `g${i + 1}`,
      status: 'finished',
      started_at: minute(i * 30),
      finished_at: minute(i * 30 + 12),
      map_name: 'Snow Pass',
      map_sha256: 'a'.repeat(64),
      mode: 'ranked',
      queue: '1v1',
      players: [entry(a), entry(b)],
    };
  });
}

const rowsOf = (page, selector) => page.locator(selector).evaluateAll((rows) => rows.map((row) => row.dataset.game));
const router = (page, path) => page.evaluate((to) => document.querySelector('#app').__vue_app__.config.globalProperties.$router.push(to), path);

describe('statistics', () => {
  test('25 games show as 20, then 5 more, and the button goes away', async () => {
    const me = await player('me@example.com', 'Commander');
    const rival = await player('rival@example.com', 'Rival');
    await env.stack.control('POST', '/history', { games: duels(me, rival, 25) });
    await env.stack.control('PUT', '/standings', { user_id: me.id, standings: [{ queue: '1v1', rating: 1512.6, rank: 4, wins: 13, losses: 12, games: 25 }] });
    const page = await signedInPage(me);
    await page.goto(`${env.stack.pageUrl}/stats`);
    await waitFor('the first page', async () => (await rowsOf(page, '.games-table tr[data-game]')).length === 20);
    assert.deepEqual((await rowsOf(page, '.games-table tr[data-game]')).slice(0, 2), ['g25', 'g24']);
    assert.equal(await page.locator('[data-card=games] strong').textContent(), '25');
    assert.equal(await page.locator('[data-card=standing] strong').textContent(), '1513 #4');
    await page.getByRole('button', { name: 'Load more' }).click();
    await waitFor('the second page', async () => (await rowsOf(page, '.games-table tr[data-game]')).length === 25);
    assert.equal((await rowsOf(page, '.games-table tr[data-game]')).at(-1), 'g1');
    assert.equal(await page.getByRole('button', { name: 'Load more' }).count(), 0);
    assert.deepEqual(env.stack.problems, []);
  });

  test('a game played through the service shows the room type and queue it was played in', async () => {
    const me = await player('me@example.com', 'Commander');
    await player('rival@example.com', 'Rival');
    const game = await env.stack.control('POST', '/games', { players: ['Commander', 'Rival'], map: { name: 'Snow Pass' }, mode: 'ranked', queue: '2v2' });
    await env.stack.control('POST', `/games/${game.game_id}/end`);
    const page = await signedInPage(me);
    await page.goto(`${env.stack.pageUrl}/stats`);
    const row = page.locator(`.games-table tr[data-game="${game.game_id}"]`);
    await row.waitFor();
    assert.equal(await row.locator('td[data-label="Mode"]').textContent(), 'Ranked game · 2v2');
    assert.deepEqual(env.stack.problems, []);
  });

  test('an answer for the player shown before is dropped', async () => {
    const me = await player('me@example.com', 'Commander');
    const first = await player('first@example.com', 'FirstFoe');
    const second = await player('second@example.com', 'SecondFoe');
    await env.stack.control('POST', '/history', { games: [...duels(first, me, 2), ...duels(second, me, 1).map((g) => ({ ...g, game_id: 'only-second' }))] });
    const page = await signedInPage(me);
    await page.goto(`${env.stack.pageUrl}/stats`);
    await page.locator('.games-table tr[data-game]').first().waitFor();
    const node = (await page.evaluate(() => sessionStorage.getItem('qelm.node'))) === 'node-2' ? 2 : 1;
    // The first player's history answers late; meanwhile the page moves on to the second player.
    await env.stack.control('POST', '/faults', { method: 'POST', path: '/v2/rpc/stats.history', delay_ms: 1500, times: 1 }, node);
    const lateAnswer = page.waitForResponse((response) => response.url().includes('/v2/rpc/stats.history') && response.request().postData()?.includes(first.id));
    await router(page, `/stats/${first.id}`);
    await waitFor('the first player\'s history held', async () => (await env.stack.control('GET', '/faults', undefined, node)).held === 1);
    await router(page, `/stats/${second.id}`);
    await page.getByRole('heading', { name: 'Stats of \u2068SecondFoe\u2069' }).waitFor();
    await waitFor('the second player\'s games', async () => (await rowsOf(page, '.games-table tr[data-game]')).join() === 'only-second');
    // The late answer has reached the page, and the page has drawn a frame since.
    await (await lateAnswer).finished();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    assert.deepEqual(await rowsOf(page, '.games-table tr[data-game]'), ['only-second']);
    assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Stats of \u2068SecondFoe\u2069');
  });
});

describe('leaderboard', () => {
  const board = (ids) => ids.map(([user_id, name], i) => ({ user_id, name, rank: i + 1, rating: 1800 - i * 50.4, games: 20, wins: 15 - i, losses: 5 + i }));

  test('signed in: the own row, the top three marked, and a past season without the own row', async () => {
    const me = await player('me@example.com', 'Commander');
    await env.stack.control('PUT', '/leaderboard', { queue: '1v1', season: 1, records: board([['u-old', 'Veteran']]) });
    await env.stack.control('PUT', '/leaderboard', { queue: '1v1', season: 2, records: board([['u-a', 'Ace'], ['u-b', 'Bolt'], [me.id, me.name], ['u-d', 'Dash']]) });
    const page = await signedInPage(me);
    await page.goto(`${env.stack.pageUrl}/leaderboard`);
    await page.locator('.board-me').waitFor();
    assert.equal(await page.locator('.board-season').textContent(), 'Season 2');
    assert.deepEqual(await page.locator('.board-table .rank-mark').evaluateAll((marks) => marks.map((m) => m.className)), [
      'rank-mark top-1', 'rank-mark top-2', 'rank-mark top-3', 'rank-mark',
    ]);
    assert.equal(await page.locator('tr.mine').count(), 1);
    assert.match(await page.locator('.board-me').textContent(), /#3\s*1699/);
    await page.locator('.board-pick .select').click();
    await page.getByRole('option', { name: 'Season 1', exact: true }).click();
    await page.getByText('Veteran').waitFor();
    assert.equal(await page.locator('.board-season').textContent(), 'Season 1 · finished');
    assert.equal(await page.locator('.board-me').count(), 0);
  });

  test('signed out: the visitors\' route, the sign-in banner and no own row', async () => {
    await env.stack.control('PUT', '/leaderboard', { queue: '2v2', season: 3, records: board([['u-a', 'Ace'], ['u-b', 'Bolt']]) });
    const page = await env.context.newPage();
    const asked = [];
    page.on('request', (request) => asked.push(new URL(request.url()).pathname));
    await page.goto(`${env.stack.pageUrl}/leaderboard`);
    await page.locator('.board-guest').waitFor();
    await page.getByRole('tab', { name: '2v2' }).click();
    await page.getByText('Bolt').waitFor();
    assert.ok(asked.includes('/qelm/leaderboard'));
    assert.ok(!asked.some((path) => path.startsWith('/v2/rpc/')));
    assert.equal(await page.locator('.board-me').count(), 0);
    assert.equal(await page.locator('.board-guest a').getAttribute('href'), '/login?next=/leaderboard');
  });
});

describe('replays', () => {
  test('lists the games with a replay page by page, and saves one unpacked', async () => {
    const me = await player('me@example.com', 'Commander');
    const rival = await player('rival@example.com', 'Rival');
    await env.stack.control('POST', '/history', { games: duels(me, rival, 25) });
    const replay = '{"engine":"stand-in","frames":[]}';
    for (const id of ['g25', 'g3']) await env.stack.control('POST', '/replays', { game_id: id, data: gzipSync(replay).toString('base64url') });
    const page = await signedInPage(me, recordingBridge);
    await page.goto(`${env.stack.pageUrl}/replays`);
    await waitFor('the first page', async () => (await rowsOf(page, '.replay-row')).join() === 'g25');
    assert.match(await page.locator('.replay-row').first().textContent(), /Rival.*Snow Pass · Ranked game · 1v1/);
    await page.getByRole('button', { name: 'Load more' }).click();
    await waitFor('the second page', async () => (await rowsOf(page, '.replay-row')).join() === 'g25,g3');
    assert.equal(await page.getByRole('button', { name: 'Load more' }).count(), 0);
    await page.locator('.replay-row[data-game=g3]').getByRole('button', { name: 'Download' }).click();
    const saved = await waitFor('the save command', () => page.evaluate(() => window.__QELM_CALLS__.find(([command]) => command === 'qelm_save_file')));
    assert.equal(saved[1].name, 'qelm80z-g3.json');
    assert.equal(Buffer.from(saved[1].bytes).toString(), replay);
  });
});
