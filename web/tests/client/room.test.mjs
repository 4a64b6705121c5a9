// Rooms in chromium with a second user as a nakama-js bot: joining, readiness and its reset,
// options, host transfer, removal, the password prompt, start blockers and the start.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';
import { build, Op, readyBridge, RoomBot } from './roomBot.mjs';

const env = useStack();
let bot;
/** The address of the node the page chose: rooms and the bot live there. */
let host = '127.0.0.1';

beforeEach(async () => {
  bot?.close();
  await registerAccount(env.stack.port, 'hana@example.com', 'Hana', 'password1');
  RoomBot.map = (await env.stack.control('POST', '/maps', { name: 'Test map', players: 4, official: true })).sha256;
});

/** The launcher window, signed in as Hana, and the bot Gus on the page's node. */
async function signedInPage() {
  await env.context.addInitScript(readyBridge);
  const page = await env.context.newPage();
  await page.goto(`${env.stack.pageUrl}/login`);
  await page.fill('#auth-account', 'Hana');
  await page.fill('#auth-password', 'password1');
  await page.click('button[type=submit]');
  await page.waitForURL(/\/lobby/);
  const node = await waitFor('the page node', () => page.evaluate(() => sessionStorage.getItem('qelm.node')));
  host = node === 'node-2' ? '127.0.0.2' : '127.0.0.1';
  bot = await RoomBot.signUp(host, env.stack.port, 'Gus');
  return page;
}

/** A room created with the page's own session (the lobby's create button is not this page's). */
async function createAsPage(page, fields = {}) {
  const record = JSON.parse(await page.evaluate(() => localStorage.getItem('qelm.session')));
  const response = await fetch(`http://${host}:${env.stack.port}/v2/rpc/room.create`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${record.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(JSON.stringify({ name: 'Night fight', mode: 'normal', game_mode: 1, password: '', map_sha256: RoomBot.map, capacity: 4, build, ...fields })),
  });
  assert.equal(response.status, 200, await response.clone().text());
  return JSON.parse((await response.json()).payload).room_id;
}

const toast = (page, text) => page.locator('.toast', { hasText: text });
const row = (page, name) => page.locator('tr.seat-row', { hasText: name });

test('a guest joins, readies, and the host moves the host role and is then removed', async () => {
  const page = await signedInPage();
  const id = await createAsPage(page);
  await page.goto(`${env.stack.pageUrl}/rooms/${id}`);
  await page.getByRole('heading', { name: 'Night fight' }).waitFor();
  await row(page, 'Hana').getByText('Host').first().waitFor();

  await bot.join(id);
  await row(page, 'Gus').getByText('Not ready').waitFor();
  await bot.readyUp();
  await row(page, 'Gus').getByText('Ready').waitFor();
  await page.getByText('Everyone is ready: start the game').waitFor();

  // The host changes the options: the revision rises and the guest's readiness lapses.
  await page.getByRole('button', { name: 'Room settings' }).first().click();
  await page.getByRole('checkbox', { name: 'Crates' }).uncheck();
  await page.getByRole('button', { name: 'Save' }).click();
  const changed = await bot.state((s) => !s.options.crates);
  assert.notEqual(changed.ready[bot.userId]?.revision, changed.revision);
  await row(page, 'Gus').getByText('Not ready').waitFor();

  // Host role to the guest, then the new host's change resets the user's readiness with a notice.
  await row(page, 'Gus').getByRole('button', { name: 'More actions' }).click();
  await page.getByRole('menuitem', { name: 'Make host' }).click();
  await page.locator('.modal').getByRole('button', { name: 'Make host' }).click();
  await bot.state((s) => s.host_id === bot.userId);
  await toast(page, '\u2068Gus\u2069 is the new host').waitFor();
  await page.getByRole('button', { name: 'Ready', exact: true }).click();
  const readyState = await bot.state((s) => Object.keys(s.ready).length === 1 && Object.values(s.ready)[0].revision === s.revision);
  await new Promise((resolve) => setTimeout(resolve, 3100)); // past the user's own seat change window
  await bot.send(Op.Settings, { base_revision: readyState.revision, name: 'Renamed' });
  await toast(page, 'The room settings changed; ready up again').waitFor();
  await page.getByRole('heading', { name: 'Renamed' }).waitFor();

  // Removed by the new host: the page tells why and goes back to the lobby.
  const pageUser = readyState.members.find((m) => m.user_id !== bot.userId).user_id;
  await bot.send(Op.Kick, { user_id: pageUser });
  await toast(page, 'You were removed from the room').waitFor();
  await page.waitForURL(/\/lobby/);
  assert.deepEqual(env.stack.problems, []);
});

test('a locked room asks for its password, and a wrong one asks again', async () => {
  const page = await signedInPage();
  const id = await bot.createRoom({ password: 'open sesame' });
  await bot.join(id, 'open sesame');
  await page.goto(`${env.stack.pageUrl}/rooms/${id}`);
  const prompt = page.locator('.modal', { hasText: 'This room needs a password' });
  await prompt.waitFor();
  assert.equal(await toast(page, 'Wrong room password').count(), 0, 'the first refusal shows only the prompt');
  await prompt.locator('input[type=password]').fill('guess');
  await prompt.getByRole('button', { name: 'Join' }).click();
  await toast(page, 'Wrong room password').waitFor();
  await prompt.waitFor();
  assert.equal(await prompt.locator('input[type=password]').inputValue(), '');
  await prompt.locator('input[type=password]').fill('open sesame');
  await prompt.getByRole('button', { name: 'Join' }).click();
  await page.getByRole('heading', { name: 'Bot room' }).waitFor();
  await bot.state((s) => s.members.length === 2);
});

test('the host sees the start blockers, then starts the game once everyone is ready', async () => {
  const page = await signedInPage();
  await env.stack.control('PUT', '/rooms/timings', { accept_ms: 60000 });
  const id = await createAsPage(page);
  await page.goto(`${env.stack.pageUrl}/rooms/${id}`);
  await page.getByRole('heading', { name: 'Night fight' }).waitFor();
  await page.getByText('At least two participants are needed (add an AI)').first().waitFor();

  await bot.join(id);
  await page.getByRole('button', { name: 'Start game' }).click();
  await toast(page, 'Some players are not ready').waitFor();
  assert.equal(bot.messages.filter((m) => m.op === Op.GameStarted).length, 0, 'a blocked start never reaches the server');

  await bot.readyUp();
  await page.getByText('Everyone is ready: start the game').waitFor();
  await page.getByRole('button', { name: 'Start game' }).click();
  const started = await waitFor('GameStarted', () => bot.messages.find((m) => m.op === Op.GameStarted));
  const state = await bot.state((s) => s.phase === 'connecting');
  assert.equal(state.game_id, started.data.game_id);
  // The room's game goes to the launch flow, which starts the engine once for it.
  const spawns = await waitFor('the engine start', async () => {
    const calls = await page.evaluate(() => window.__QELM_CALLS__.filter(([command]) => command === 'qelm_spawn'));
    return calls.length > 0 ? calls : null;
  });
  assert.equal(spawns.length, 1);
  assert.equal(spawns[0][1].gameId, state.game_id);
});

test('room chat carries Chinese text both ways', async () => {
  const page = await signedInPage();
  const id = await createAsPage(page);
  await page.goto(`${env.stack.pageUrl}/rooms/${id}`);
  await bot.join(id);
  await page.getByPlaceholder('Message the room').fill('集合！进攻右路');
  await page.getByRole('button', { name: 'Send' }).click();
  const line = await waitFor('the chat line', () => bot.messages.find((m) => m.op === Op.ChatMessage));
  assert.equal(line.data.text, '集合！进攻右路');
  await bot.send(Op.Chat, { text: '收到，指挥官' });
  await page.locator('.chat-line', { hasText: '收到，指挥官' }).waitFor();
});
