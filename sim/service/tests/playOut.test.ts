import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { seatResult } from '../src/games/playOut.js';
import type { GameSeat } from '../src/games/store.js';
import { parseSettings } from '../src/settings.js';
import { call, rpc, startService, type Running } from './helpers.js';
import { build, Member, seedMap } from './roomHelpers.js';

// The local run's room games are played out by the stand-in engine (`--play-out`): every player's
// spawn description names his result, his launcher reports it to the relay, and the game ends by
// itself, entering the history with the computer players and counting on its map.

const human = (userId: string, team = -1): GameSeat => ({ kind: 'human', user_id: userId, team });
const ai = (team = -1): GameSeat => ({ kind: 'ai', team, difficulty: 0 });

describe('who wins a played-out game', () => {
  const cases: Array<{ name: string; seats: GameSeat[]; results: string[] }> = [
    { name: 'a player alone against computer players', seats: [human('a'), ai(), ai()], results: ['won', 'lost', 'lost'] },
    { name: 'two players without teams: the first seated', seats: [human('a'), human('b')], results: ['won', 'lost'] },
    { name: 'the first player\'s team wins together', seats: [human('a', 0), ai(1), ai(0), human('b', 1)], results: ['won', 'lost', 'won', 'lost'] },
    { name: 'a computer player in the first seat does not take the win', seats: [ai(), human('a'), human('b')], results: ['lost', 'won', 'lost'] },
  ];
  for (const { name, seats, results } of cases) {
    it(name, () => assert.deepEqual(seats.map((seat) => seatResult(seats, seat)), results));
  }

  it('is asked for by --play-out in milliseconds, off by default and bounded', () => {
    const on = parseSettings(['--play-out', '3000']);
    const off = parseSettings([]);
    assert.deepEqual([!on.help && on.settings.playOutMs, !off.help && off.settings.playOutMs], [3000, 0]);
    assert.throws(() => parseSettings(['--play-out', '-1']));
    assert.throws(() => parseSettings(['--play-out', '600001']));
  });
});

describe('a played-out room game', () => {
  let running: Running;
  let digest = '';
  before(async () => {
    running = await startService({ roomRelay: 'ini', playOutMs: 40 });
  });
  after(() => running.close());
  beforeEach(async () => {
    running.service.reset();
    Member.lastSeq = 0;
    digest = Member.map = await seedMap(running.url, { name: 'Twin Rivers' });
  });

  const payloadOf = (answer: { body: { payload: string } }) => JSON.parse(answer.body.payload);

  async function spawn(member: Member, gameId: string) {
    const answer = await rpc(running.url, member.token, 'game.spawn', { game_id: gameId, offline: true });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    const ini = payloadOf(answer).spawn_ini as string;
    const value = (key: string) => ini.match(new RegExp(`^${key}=(.*)$`, 'm'))?.[1] ?? '';
    return { ini, exit: value('Exit'), token: value('Token'), matchId: value('MatchId') };
  }

  it('names each player\'s result in his spawn description, after a test\'s own steering; a spectator has none', async () => {
    const host = await Member.signUp(running.url, 'host');
    const guest = await Member.signUp(running.url, 'guest');
    const watcher = await Member.signUp(running.url, 'watcher');
    const id = await host.createRoom(running.url);
    for (const member of [host, guest, watcher]) {
      await member.join(id, { build, password: '' });
      await member.nextState((st) => st.members.some((m: any) => m.user_id === member.userId));
    }
    await watcher.ask(id, 13);
    for (const member of [host, guest, watcher]) await member.ask(id, 5, { sha256: digest, status: 'installed' });
    await call(running.url, 'PUT', '/__test/rooms/timings', { body: { spawn_extra: '[QelmSim]\nExit=13' } });
    const state = await guest.ask(id, 10);
    for (const member of [guest, watcher]) await member.ask(id, 4, { ready: true, revision: state.data.revision, build, map_sha256: digest });
    host.send(id, 8, { build, map_sha256: digest });
    const gameId = (await host.nextState((st) => st.phase === 'connecting')).game_id as string;
    const [a, b, c] = [await spawn(host, gameId), await spawn(guest, gameId), await spawn(watcher, gameId)];
    const sections = (ini: string) => ini.split('\n').filter((line) => line.startsWith('['));
    assert.deepEqual(sections(a.ini), ['[Settings]', '[Relay]', '[QelmSim]', '[QelmSim]']);
    const played = (ini: string) => ini.match(/DelayMs=40\nExit=(\d+)/)?.[1];
    assert.deepEqual([played(a.ini), played(b.ini), played(c.ini)], ['10', '11', '0']);
    for (const m of [host, guest, watcher]) m.close();
  });

  it('ends by itself once the player reported, with the computer players in the record and the map counted', async () => {
    const host = await Member.signUp(running.url, 'host');
    const id = await host.createRoom(running.url);
    await host.join(id, { build, password: '' });
    await host.nextState((st) => st.members.length === 1);
    await host.ask(id, 3, { slot: 1, kind: 'ai', difficulty: 0 });
    await host.ask(id, 3, { slot: 2, kind: 'ai', difficulty: 2 });
    await host.ask(id, 5, { sha256: digest, status: 'installed' });
    host.send(id, 8, { build, map_sha256: digest });
    const gameId = (await host.nextState((st) => st.phase === 'connecting')).game_id as string;
    const seen = await spawn(host, gameId);
    assert.equal(seen.exit, '10');
    const reported = await call(running.url, 'POST', '/relay/v1/commands', {
      token: seen.token, body: { request_id: 'r1', operation: 'finish', payload: { match_id: seen.matchId, result: 'won' } },
    });
    assert.equal(reported.status, 200);
    assert.equal((await host.next((m) => m.op === 106)).data.status, 'finished');

    const [game] = payloadOf(await rpc(running.url, host.token, 'stats.history', { user_id: '', before: 0, limit: 5 })).games;
    assert.deepEqual(game.players.map((p: any) => [p.user_id === host.userId ? 'me' : p.user_id, p.name.replace(/^host\d+$/, 'me'), p.result?.outcome]), [
      ['me', 'me', 'win'],
      ['', 'AI (Hard)', 'loss'],
      ['', 'AI (Easy)', 'loss'],
    ]);
    const summary = payloadOf(await rpc(running.url, host.token, 'stats.summary', { user_id: '' }));
    const map = payloadOf(await rpc(running.url, host.token, 'map.get', { sha256: digest }));
    assert.deepEqual([summary.games, summary.maps[0].games, map.plays, map.unique_players], [1, 1, 1, 1]);
    assert.equal(map.last_played_at, game.finished_at);
    host.close();
  });
});
