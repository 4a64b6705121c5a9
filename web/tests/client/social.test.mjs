// Friends, presence, direct chat and invitations between the page in chromium and a second user,
// a plain nakama-js client in the test process, through the stand-in service. The page runs as in
// the launcher's window (a ready game install behind a stand-in native bridge), with its friends rail.
import { randomUUID } from 'node:crypto';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@heroiclabs/nakama-js';
import { WebSocket } from 'ws';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';
import { inPage, signedInPage } from './signedInPage.mjs';

// Node 20 has fetch but no WebSocket; the library's socket adapter uses the global one.
globalThis.WebSocket ??= WebSocket;

const env = useStack();

/** Another player: a signed-in client with a socket that records what reaches it. */
async function bot(email, name) {
  await registerAccount(env.stack.port, email, name, 'password1');
  const client = new Client('kqz-tenant-wmb', '127.0.0.1', String(env.stack.port), false, 10000, false);
  const session = await client.authenticateEmail(email, 'password1', false);
  const heard = { notifications: [], messages: [] };
  async function connect() {
    const socket = client.createSocket(false, false);
    socket.onnotification = (n) => heard.notifications.push(n);
    socket.onchannelmessage = (m) => heard.messages.push(m);
    await socket.connect(session, true);
    return socket;
  }
  return { id: session.user_id, client, session, heard, socket: await connect(), connect };
}

const social = (page, expression) => page.evaluate(`(async (social) => ${expression})(${inPage('social')})`);

test('a friend request, its acceptance, presence, a direct chat with its history and a room from a friend', async () => {
  await registerAccount(env.stack.port, 'commander@example.com', 'Commander', 'password1');
  const tanya = await bot('tanya@example.com', 'Tanya');
  const page = await signedInPage(env);
  const commanderId = await page.evaluate(`${inPage('session')}.userId`);

  // The request arrives with its toast and counts in the title.
  await tanya.client.addFriends(tanya.session, undefined, ['Commander']);
  await page.getByText('\u2068Tanya\u2069 wants to be your friend').waitFor();
  await waitFor('the title count', async () => (await page.title()).startsWith('(1) '));

  // Accepted from the player card, which then offers a message.
  await page.evaluate(`${inPage('playerCard')}.open('${tanya.id}', 'Tanya')`);
  const card = page.locator('.player-card');
  await card.getByRole('button', { name: 'Accept request' }).click();
  await card.getByRole('button', { name: 'Message' }).waitFor();
  await waitFor('the acceptance notice', () => tanya.heard.notifications.some((n) => n.code === -3));
  assert.equal(await social(page, 'social.relation(' + JSON.stringify(tanya.id) + ')'), 'mutual');

  // Presence follows Tanya's published status; a room on a node nobody knows is no room to join.
  const roomId = `${randomUUID()}.node-1`;
  const presence = card.locator('.presence');
  await tanya.socket.updateStatus(JSON.stringify({ state: 'room', room: roomId }));
  await presence.getByText('In a room').waitFor();
  await card.getByRole('button', { name: 'Join their room' }).waitFor();
  await tanya.socket.updateStatus(JSON.stringify({ state: 'in_game', room: roomId }));
  await presence.getByText('In game').waitFor();
  assert.equal(await card.getByRole('button', { name: 'Join their room' }).count(), 0);
  await tanya.socket.updateStatus(JSON.stringify({ state: 'room', room: `${randomUUID()}.elsewhere` }));
  await presence.getByText('In a room').waitFor();
  assert.equal(await card.getByRole('button', { name: 'Join their room' }).count(), 0);
  await page.keyboard.press('Escape');

  // Tanya opens the conversation and writes: one unread message on her row of the rail, told once.
  const row = page.locator('.rail-friend', { hasText: 'Tanya' });
  const channel = await tanya.socket.joinChat(commanderId, 2, true, false);
  await tanya.socket.writeChatMessage(channel.id, { text: 'hello from Tanya' });
  await page.getByText('\u2068Tanya\u2069: \u2068hello from Tanya\u2069').waitFor();
  await row.locator('.badge-dot').getByText('1').waitFor();
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await social(page, 'social.unreadTotal'), 1);

  // The player card's Message opens the conversation in the rail and the page stays; the user answers.
  await page.evaluate(`${inPage('playerCard')}.open('${tanya.id}', 'Tanya')`);
  await card.getByRole('button', { name: 'Message' }).click();
  const chat = page.locator('.rail-chat');
  await chat.locator('.rail-back').getByText('Tanya').waitFor();
  assert.equal(new URL(page.url()).pathname, '/lobby');
  await chat.getByText('hello from Tanya').waitFor();
  assert.equal(await social(page, 'social.unreadTotal'), 0);
  await chat.locator('.chat-input input').fill('hi Tanya, 你好');
  await chat.locator('.chat-input input').press('Enter');
  await waitFor('the answer', () => tanya.heard.messages.some((m) => m.content?.text === 'hi Tanya, 你好'));

  // After a reload her row opens the conversation again, with both lines.
  await page.reload();
  await waitFor('the page online again', () => page.evaluate(`${inPage('session')}?.status === 'online'`));
  await row.locator('.rail-friend-open').click();
  const line = chat.locator('.chat-line');
  await line.nth(1).waitFor();
  const lines = await line.evaluateAll((all) => all.map((l) => [l.querySelector('.chat-name')?.textContent.trim(), l.querySelector('.chat-text').textContent]));
  assert.deepEqual(lines, [
    ['Tanya:', 'hello from Tanya'],
    ['Commander:', 'hi Tanya, 你好'],
  ]);
  await chat.locator('.rail-back').click();

  // Tanya opens a room and invites the user: the invitation waits in the rail, her row offers to
  // join her, and the invitation's Join opens the room and dismisses it.
  const map = await env.stack.control('POST', '/maps', { name: 'Dune', players: 2 });
  const created = await tanya.client.rpc(tanya.session, 'room.create', {
    name: 'Tank rush', mode: 'normal', password: '', map_sha256: map.sha256, capacity: 2, build: 'b1',
  });
  const tanyasRoom = created.payload.room_id;
  await tanya.socket.updateStatus(JSON.stringify({ state: 'room', room: tanyasRoom }));
  await tanya.client.rpc(tanya.session, 'room.invite', { user_id: commanderId, room_id: tanyasRoom });
  const invitation = page.locator('.rail-invite', { hasText: '\u2068Tanya\u2069 invited you to "\u2068Tank rush\u2069"' });
  await invitation.waitFor();
  await row.getByRole('button', { name: 'Join' }).waitFor();
  assert.deepEqual(await social(page, 'social.invites.map((i) => [i.roomId, i.roomName, i.from])'), [[tanyasRoom, 'Tank rush', 'Tanya']]);
  // The room page may leave again when this page cannot join (it has no game build): every address
  // the page went to counts.
  const visited = [];
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) visited.push(new URL(frame.url()).pathname);
  });
  await invitation.getByRole('button', { name: 'Join' }).click();
  await waitFor('the room route', () => visited.includes(`/rooms/${tanyasRoom}`));
  assert.deepEqual(await social(page, 'social.invites'), []);

  // Tanya's last session leaves: offline.
  tanya.socket.disconnect(true);
  await waitFor('Tanya offline', () => social(page, `social.presence[${JSON.stringify(tanya.id)}] === 'offline'`));
  assert.deepEqual(env.stack.problems, []);
});
