import assert from 'node:assert/strict';
import { after, before, describe, it, mock } from 'node:test';
import { parseSettings } from '../src/settings.js';
import { call, register, rpc, startService, type Running } from './helpers.js';

// The local run's service starts with a small official catalogue: a room can be created and a
// match searched before anyone uploads a map.
describe('the official catalogue of a local run', () => {
  let running: Running;
  let token: string;
  before(async () => {
    running = await startService({ officialMaps: true });
    token = (await register(running.url, 'new@example.com', 'Newcomer')).token;
  });
  after(() => running.close());

  const maps = async () => JSON.parse((await rpc(running.url, token, 'map.list', { search: '', mode: '', offset: 0, limit: 50 })).body.payload).maps;

  it('is asked for by --official-maps and absent without it', () => {
    const on = parseSettings(['--official-maps']);
    const off = parseSettings([]);
    assert.deepEqual([!on.help && on.settings.officialMaps, !off.help && off.settings.officialMaps], [true, false]);
  });

  it('holds official maps of 2, 4 and 8 players, each with its thumbnail, and stays after a reset', async () => {
    const listed = await maps();
    assert.deepEqual(listed.map((m: any) => [m.players, m.official]).sort(), [[2, true], [4, true], [4, true], [8, true]]);
    for (const map of listed) {
      assert.equal(map.status, 'ready');
      const thumb = await call(running.url, 'GET', `/qelm/maps/thumb?sha256=${map.sha256}`);
      assert.equal(thumb.status, 200);
      assert.match(thumb.headers.get('content-type') ?? '', /^image\/svg\+xml/);
    }
    running.service.reset();
    token = (await register(running.url, 'new@example.com', 'Newcomer')).token;
    assert.equal((await maps()).length, listed.length);
  });

  it('lets a room be created on one of them at once', async () => {
    const [first] = await maps();
    const answer = await rpc(running.url, token, 'room.create', { name: 'First room', mode: 'normal', game_mode: 1, password: '', map_sha256: first.sha256, capacity: 2, build: 'b1' });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    assert.ok(JSON.parse(answer.body.payload).room_id);
  });
});

// The stand-in sends no mail: in a local run the reset mail, with its link, goes to the log.
describe('the password-reset mail of a local run', () => {
  const logged = async (resetLink: string | null): Promise<{ lines: string[]; token: string }> => {
    const running = await startService({ resetLink });
    try {
      await register(running.url, 'forgetful@example.com', 'Forgetful');
      const log = mock.method(console, 'log', () => undefined);
      try {
        const answer = await call(running.url, 'POST', '/qelm/auth/reset_request', { body: { email: 'forgetful@example.com' } });
        assert.equal(answer.status, 200);
        await call(running.url, 'POST', '/qelm/auth/reset_request', { body: { email: 'nobody@example.com' } });
      } finally {
        log.mock.restore();
      }
      const token = (await call(running.url, 'GET', '/__test/reset-token')).body.token as string;
      return { lines: log.mock.calls.map((c) => String(c.arguments[0])), token };
    } finally {
      await running.close();
    }
  };

  it('is written to the log with its link when a reset link is set, for a known address only', async () => {
    const { lines, token } = await logged('http://localhost:5173/reset');
    assert.deepEqual(lines, [`mail to forgetful@example.com: reset your password within 30 minutes at http://localhost:5173/reset?token=${token}`]);
  });

  it('is not written without one', async () => {
    assert.deepEqual((await logged(null)).lines, []);
  });

  it('takes only an http or https address without a query as the link', () => {
    assert.throws(() => parseSettings(['--reset-link', 'file:///etc/passwd']));
    assert.throws(() => parseSettings(['--reset-link', 'http://localhost:5173/reset?next=x']));
    const parsed = parseSettings(['--reset-link', 'http://localhost:5173/reset']);
    assert.equal(!parsed.help && parsed.settings.resetLink, 'http://localhost:5173/reset');
  });
});
