import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { gzipSync } from 'node:zlib';
import { makeMapFile } from '../src/maps/mapFile.js';
import { call, register, rpc, TestSocket } from './helpers.js';

// What a player does that a restart of the service must keep, and how it is read back: each
// action answers once the service acknowledged it.

export interface Player {
  id: string;
  token: string;
  name: string;
}

const payloadOf = (answer: { status: number; body: any }): any => {
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  return JSON.parse(answer.body.payload);
};

export async function signUp(base: string, name: string): Promise<Player> {
  const session = await register(base, `${name}@example.com`, name, 'kept-password-1');
  const claims = JSON.parse(Buffer.from(session.token.split('.')[1]!, 'base64url').toString('utf8'));
  return { id: claims.uid as string, token: session.token, name };
}

export async function requestFriend(base: string, from: Player, to: Player): Promise<void> {
  const answer = await call(base, 'POST', `/v2/friend?ids=${to.id}&`, { token: from.token });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
}

// The user's friends as [name, state].
export async function friendsOf(base: string, of: Player): Promise<Array<[string, number]>> {
  const answer = await call(base, 'GET', '/v2/friend?limit=1000&', { token: of.token });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  return (answer.body.friends as any[]).map((f) => [f.user.username, f.state]);
}

// A socket in the direct conversation with `other` (they must be friends).
export async function openConversation(base: string, of: Player, other: Player): Promise<{ socket: TestSocket; channelId: string }> {
  const socket = await TestSocket.open(base, of.token);
  const joined = await socket.request({ channel_join: { target: other.id, type: 2, persistence: true, hidden: false } });
  assert.ok(joined.channel, JSON.stringify(joined));
  return { socket, channelId: joined.channel.id as string };
}

// Sends a direct message; answers its id once the service acknowledged it.
export async function say(socket: TestSocket, channelId: string, text: string): Promise<string> {
  const answer = await socket.request({ channel_message_send: { channel_id: channelId, content: JSON.stringify({ text }) } });
  assert.ok(answer.channel_message_ack, JSON.stringify(answer));
  return answer.channel_message_ack.message_id as string;
}

// Every stored message of a conversation, oldest first, as [id, text].
export async function conversation(base: string, of: Player, channelId: string): Promise<Array<[string, string]>> {
  const messages: any[] = [];
  let cursor = '';
  do {
    const answer = await call(base, 'GET', `/v2/channel/${encodeURIComponent(channelId)}?limit=100&forward=true&${cursor ? `cursor=${cursor}&` : ''}`, { token: of.token });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    messages.push(...answer.body.messages);
    cursor = answer.body.next_cursor ?? '';
  } while (cursor);
  return messages.map((m) => [m.message_id, JSON.parse(m.content).text]);
}

// Uploads a small map of its own; answers its digest and bytes once the service holds it.
export async function uploadMap(base: string, by: Player, name: string): Promise<{ sha256: string; bytes: Buffer }> {
  const bytes = makeMapFile({ name, players: 2 }, 0);
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  const begun = payloadOf(await rpc(base, by.token, 'map.begin', { sha256, byte_length: bytes.length }));
  if (begun.status !== 'ready') {
    const done = payloadOf(await rpc(base, by.token, 'map.chunk', { sha256, offset: 0, data: bytes.toString('base64url') }));
    assert.equal(done.status, 'ready');
  }
  return { sha256, bytes };
}

// The bytes the service serves for a map, through a download ticket.
export async function downloadMap(base: string, by: Player, sha256: string): Promise<Buffer> {
  const { url } = payloadOf(await rpc(base, by.token, 'map.ticket', { sha256 }));
  const response = await fetch(base + url);
  assert.equal(response.status, 200);
  return Buffer.from(await response.arrayBuffer());
}

// A game of the players, played to its end with a replay uploaded by the first (through the
// test control, as a room would start and end it); answers its id and the replay's text.
export async function playGame(base: string, players: Player[]): Promise<{ gameId: string; replay: string }> {
  const created = await call(base, 'POST', '/__test/games', { body: { players: players.map((p) => p.name), map: { sha256: 'c'.repeat(64), name: 'Kept Duel' } } });
  assert.equal(created.status, 200, JSON.stringify(created.body));
  const gameId = created.body.game_id as string;
  const replay = gzipSync(`{"game":"${gameId}"}`).toString('base64url');
  payloadOf(await rpc(base, players[0]!.token, 'replay.upload', { game_id: gameId, data: replay }));
  const ended = await call(base, 'POST', `/__test/games/${gameId}/end`, { body: {} });
  assert.equal(ended.status, 200, JSON.stringify(ended.body));
  return { gameId, replay };
}

// The ids of the player's games in the history, newest first.
export async function historyOf(base: string, of: Player): Promise<string[]> {
  const { games } = payloadOf(await rpc(base, of.token, 'stats.history', { user_id: '', before: 0, limit: 100 }));
  return (games as any[]).map((g) => g.game_id);
}

export async function replayOf(base: string, of: Player, gameId: string): Promise<string> {
  return payloadOf(await rpc(base, of.token, 'replay.download', { game_id: gameId })).data as string;
}
