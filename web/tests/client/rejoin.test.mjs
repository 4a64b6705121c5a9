// A game the player's engine left under way, in chromium against the stand-in service: the offer
// on any page, going back to it on its own node, giving it up, and a game that ended meanwhile.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';

const env = useStack();

/** A page signed in as a new player; `init` runs before the page's own scripts. */
async function signedInPage(init = '') {
  const session = await registerAccount(env.stack.port, 'me@example.com', 'Commander', 'password1');
  const page = await env.context.newPage();
  const record = JSON.stringify({ token: session.token, refresh: session.refresh_token, remember: true });
  await page.addInitScript(`localStorage.setItem('qelm.session', ${JSON.stringify(record)});${init}`);
  return page;
}

/** A game of the player and a rival whose seat the service keeps for the player 170 s. */
async function gameLeftUnderWay(gameFields = {}, awayFields = {}) {
  await registerAccount(env.stack.port, 'rival@example.com', 'Rival', 'password1');
  const game = await env.stack.control('POST', '/games', { players: ['Commander', 'Rival'], map: { name: 'Snow Pass' }, ...gameFields });
  await env.stack.control('PUT', '/active', { user: 'Commander', game_id: game.game_id, left_seconds: 170, ...awayFields });
  return game.game_id;
}

const dialog = (page) => page.getByRole('dialog', { name: 'You have a game still in progress' });

/** Counts, in the page, its asks for the player's active game that have no answer yet. */
const countActiveGameAsks = `(() => {
  const send = window.fetch.bind(window);
  window.__activeGameAsks = 0;
  window.fetch = (input, init) => {
    const url = typeof input === 'string' ? input : input instanceof Request ? input.url : String(input);
    if (!url.includes('/rpc/game.active')) return send(input, init);
    window.__activeGameAsks++;
    return send(input, init).finally(() => window.__activeGameAsks--);
  };
})();`;

/** Waits until the page is online and the service answered every ask for the active game: the
 * page asks again when its connection comes up, and an ask answered after the game ended
 * withdraws the offer before the user could act on it. */
async function checksAnswered(page) {
  await waitFor('the page online with its checks answered', () =>
    page.evaluate(() => document.querySelector('.conn-banner') === null && window.__activeGameAsks === 0),
  );
}

describe('a game left under way', () => {
  test('is offered on any page and taken over on its own node when this machine\'s engine left it', async () => {
    const page = await signedInPage(`localStorage.setItem('qelm.engineGone', 'g-left')`);
    await gameLeftUnderWay({ game_id: 'g-left' }, { node: 'node-2' });
    await page.goto(`${env.stack.pageUrl}/stats`);
    await dialog(page).waitFor();
    assert.match(await dialog(page).textContent(), /Snow Pass.*You can go back to it for about 3 min\. After that, your base is destroyed\./);
    await dialog(page).getByRole('button', { name: 'Back to the game' }).click();
    const seen = await waitFor('the return', async () => {
      const game = await env.stack.control('GET', '/games/g-left');
      return game.rejoins.length > 0 && game;
    });
    assert.deepEqual(seen.rejoins.map((r) => r.takeover), [true]);
    await dialog(page).waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => sessionStorage.getItem('qelm.node')), 'node-2');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('qelm.lastGame')), 'g-left');
    assert.deepEqual(env.stack.problems, []);
  });

  test('is given up after the question, and then counts as a quit', async () => {
    const page = await signedInPage();
    const id = await gameLeftUnderWay();
    await page.goto(`${env.stack.pageUrl}/stats`);
    await dialog(page).getByRole('button', { name: 'Give up game' }).click();
    const question = page.getByRole('dialog', { name: 'Give up this game?' });
    await question.getByRole('button', { name: 'Give up game' }).click();
    await waitFor('the give-up', async () => (await env.stack.control('GET', `/games/${id}`)).abandoned_by.length === 1);
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(env.stack.problems, []);
  });

  test('that ended meanwhile shows why and leaves only a close button', async () => {
    const page = await signedInPage(countActiveGameAsks);
    const id = await gameLeftUnderWay();
    await page.goto(`${env.stack.pageUrl}/stats`);
    await dialog(page).waitFor();
    await checksAnswered(page);
    await env.stack.control('POST', `/games/${id}/end`);
    await dialog(page).getByRole('button', { name: 'Back to the game' }).click();
    await dialog(page).getByRole('alert').filter({ hasText: 'This game is no longer active' }).waitFor();
    assert.deepEqual(await dialog(page).locator('.modal-actions button').allTextContents(), ['Close']);
    await dialog(page).locator('.modal-actions').getByRole('button', { name: 'Close' }).click();
    await dialog(page).waitFor({ state: 'detached' });
  });
});
