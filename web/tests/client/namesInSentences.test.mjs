// A name that another player chose, put into the page's own sentences, in chromium against the
// stand-in service: the server admits a name ending in a right-to-left override (U+202E) for an
// account made by another client, and the page's words after such a name must still be drawn
// left to right, in toasts and in a confirmation's title alike. Measured on the drawn characters,
// not on the text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@heroiclabs/nakama-js';
import { WebSocket } from 'ws';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';
import { inPage, signedInPage } from './signedInPage.mjs';

globalThis.WebSocket ??= WebSocket;

const env = useStack();
const override = '\u202e';

/**
 * The left edges of the drawn characters of `words` (blanks left out) in the first element of
 * `selector` whose text holds them; null while there is none.
 */
const drawnEdges = (page, selector, words) => page.evaluate(([selector, words]) => {
  for (const element of document.querySelectorAll(selector)) {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(words);
      if (at < 0) continue;
      const edges = [];
      for (let i = 0; i < words.length; i++) {
        if (words[i] === ' ') continue;
        const range = document.createRange();
        range.setStart(node, at + i);
        range.setEnd(node, at + i + 1);
        edges.push(range.getBoundingClientRect().left);
      }
      return edges;
    }
  }
  return null;
}, [selector, words]);

/** Asserts that the characters of `words` in `selector` are drawn one after another from left to right. */
async function assertLeftToRight(page, selector, words) {
  const edges = await waitFor(`"${words}" drawn in ${selector}`, () => drawnEdges(page, selector, words));
  const backwards = edges.findIndex((left, i) => i > 0 && left <= edges[i - 1]);
  assert.equal(backwards, -1, `"${words}" is drawn out of order: ${edges.map(Math.round).join(', ')}`);
}

test('the page\'s words after a name ending in a right-to-left override keep their order', async () => {
  const name = `Eve${override}`;
  await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
  // Made by another client: the server's own rule admits the name, the module's would not.
  await env.stack.control('POST', '/accounts', { username: name, email: 'eve@example.com', password: 'password1' });
  const client = new Client('kqz-tenant-wmb', '127.0.0.1', String(env.stack.port), false, 10000, false);
  const eve = await client.authenticateEmail('eve@example.com', 'password1', false);
  assert.equal(eve.username, name, 'the service keeps the name as chosen');

  const page = await signedInPage(env);

  // A friend request: its toast.
  await client.addFriends(eve, undefined, ['Commander']);
  await assertLeftToRight(page, '.toast', ' wants to be your friend');

  // A name that also holds a closing isolate mark of its own: it cannot end the page's isolate early.
  await env.stack.control('POST', '/accounts', { username: `Mal\u2069${override}`, email: 'mal@example.com', password: 'password1' });
  const mal = await client.authenticateEmail('mal@example.com', 'password1', false);
  await client.addFriends(mal, undefined, ['Commander']);
  await waitFor('both requests', async () => (await page.locator('.toast', { hasText: 'wants to be your friend' }).count()) === 2);
  await assertLeftToRight(page, '.toast:last-child', ' wants to be your friend');

  // Accepted; removing her from the rail asks first, with her name in the question.
  await page.evaluate(`${inPage('social')}.accept(${JSON.stringify(eve.user_id)})`);
  const row = page.locator('.rail-friend', { hasText: 'Eve' });
  await row.getByRole('button', { name: 'More actions' }).click();
  await page.locator('[role=menu] [role=menuitem]', { hasText: 'Remove' }).click();
  await assertLeftToRight(page, '.modal h2', ' from friends?');
  await page.keyboard.press('Escape');

  // A direct message: its toast, the page's colon and the message after her name.
  const socket = client.createSocket(false, false);
  await socket.connect(eve, true);
  const channel = await socket.joinChat(await page.evaluate(`${inPage('session')}.userId`), 2, true, false);
  await socket.writeChatMessage(channel.id, { text: 'hello there' });
  await assertLeftToRight(page, '.toast', 'hello there');
  const [nameEnd, textStart] = await page.evaluate(() => {
    const toast = [...document.querySelectorAll('.toast')].find((element) => element.textContent.includes('hello there'));
    const node = toast.firstChild.nodeType === Node.TEXT_NODE ? toast.firstChild : document.createTreeWalker(toast, NodeFilter.SHOW_TEXT).nextNode();
    const box = (from, to) => {
      const range = document.createRange();
      range.setStart(node, from);
      range.setEnd(node, to);
      return range.getBoundingClientRect();
    };
    const at = node.data.indexOf('hello');
    return [box(node.data.indexOf('Eve'), node.data.indexOf('Eve') + 3).right, box(at, at + 1).left];
  });
  assert.ok(textStart > nameEnd, `the message is drawn after the name (${Math.round(nameEnd)} < ${Math.round(textStart)})`);
  socket.disconnect(false);
});
