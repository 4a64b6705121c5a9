import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, beforeEach, describe, it } from 'node:test';
import { makeMapFile } from '../src/maps/mapFile.js';
import { call, register, rpc, startService, type Running } from './helpers.js';

let running: Running;
let token: string;
let otherToken: string;
before(async () => {
  running = await startService();
});
after(() => running.close());
beforeEach(async () => {
  running.service.reset();
  token = (await register(running.url, 'maker@example.com', 'Maker')).token;
  otherToken = (await register(running.url, 'other@example.com', 'Other')).token;
});

const digest = (bytes: Uint8Array): string => createHash('sha256').update(bytes).digest('hex');
const MiB = 1024 * 1024;
const mapRpc = (id: string, payload: unknown, as = token) => rpc(running.url, as, id, payload);
const answerOf = (answer: { status: number; body: any }) => (answer.status === 200 ? JSON.parse(answer.body.payload) : answer.body);
const control = (method: string, path: string, body?: unknown) => call(running.url, method, `/__test${path}`, { body });

async function uploadWhole(bytes: Buffer, as = token): Promise<any> {
  const sha256 = digest(bytes);
  let state = answerOf(await mapRpc('map.begin', { sha256, byte_length: bytes.length }, as));
  for (let offset = state.received; state.status !== 'ready'; offset += MiB) {
    const answer = await mapRpc('map.chunk', { sha256, offset, data: bytes.subarray(offset, offset + MiB).toString('base64url') }, as);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    state = answerOf(answer);
  }
  return state;
}

describe('map upload', () => {
  it('takes a map in chunks, resumes from what it holds and answers the record once ready', async () => {
    const bytes = makeMapFile({ name: 'Twin Rivers', players: 4, theater: 'SNOW', width: 90, height: 70 }, Math.floor(2.5 * MiB));
    const sha256 = digest(bytes);
    assert.deepEqual(answerOf(await mapRpc('map.begin', { sha256, byte_length: bytes.length })), { received: 0, status: 'pending' });
    assert.deepEqual(answerOf(await mapRpc('map.chunk', { sha256, offset: 0, data: bytes.subarray(0, MiB).toString('base64url') })), {
      received: MiB,
      status: 'pending',
    });
    assert.equal(answerOf(await mapRpc('map.begin', { sha256, byte_length: bytes.length })).received, MiB);
    const ready = await uploadWhole(bytes);
    assert.equal(ready.status, 'ready');
    assert.equal(ready.received, bytes.length);
    assert.deepEqual(
      { name: ready.name, players: ready.players, theater: ready.theater, width: ready.width, mine: ready.mine, public: ready.public },
      { name: 'Twin Rivers', players: 4, theater: 'SNOW', width: 90, mine: true, public: false },
    );
    assert.equal(answerOf(await mapRpc('map.get', { sha256 }, otherToken)).mine, false);
    assert.equal(answerOf(await mapRpc('map.begin', { sha256, byte_length: bytes.length }, otherToken)).status, 'ready');
  });

  it('refuses what does not fit the upload with the map error codes', async () => {
    const bytes = makeMapFile({}, 3000);
    const sha256 = digest(bytes);
    const begin = () => mapRpc('map.begin', { sha256, byte_length: bytes.length });
    const chunk = (offset: number, data: string) => mapRpc('map.chunk', { sha256, offset, data });
    await begin();
    const cases: [string, () => Promise<{ status: number; body: any }>, number, string][] = [
      ['chunk past the received bytes', () => chunk(10, bytes.subarray(10, 20).toString('base64url')), 400, 'map_offset'],
      ['padded base64', () => chunk(0, bytes.subarray(0, 10).toString('base64')), 400, 'invalid_map_chunk'],
      ['standard base64 letters', () => chunk(0, '+/+/'), 400, 'invalid_map_chunk'],
      ['an empty chunk', () => chunk(0, ''), 400, 'invalid_map_chunk'],
      ['more than the announced length', () => chunk(0, Buffer.concat([bytes, Buffer.from('x')]).toString('base64url')), 400, 'invalid_map_chunk'],
      ['another length for the same digest', () => mapRpc('map.begin', { sha256, byte_length: 10 }), 400, 'map_changed'],
      ['over 8 MiB', () => mapRpc('map.begin', { sha256, byte_length: 8 * MiB + 1 }), 400, 'map_too_large'],
      ['an upper-case digest', () => mapRpc('map.begin', { sha256: sha256.toUpperCase(), byte_length: 5 }), 400, 'invalid_request'],
      ['a chunk without an upload', () => mapRpc('map.chunk', { sha256: 'a'.repeat(64), offset: 0, data: 'AA' }), 400, 'invalid_map_chunk'],
    ];
    for (const [what, run, status, message] of cases) {
      const answer = await run();
      assert.equal(answer.status, status, what);
      assert.equal(answer.body.message, message, what);
    }
  });

  it('a chunk failed by the test fault keeps its bytes, so the next begin resumes after it', async () => {
    const bytes = makeMapFile({}, 2 * MiB + 10);
    const sha256 = digest(bytes);
    await control('PUT', '/maps/faults', { fail_chunk_at: MiB });
    await mapRpc('map.begin', { sha256, byte_length: bytes.length });
    await mapRpc('map.chunk', { sha256, offset: 0, data: bytes.subarray(0, MiB).toString('base64url') });
    const failed = await mapRpc('map.chunk', { sha256, offset: MiB, data: bytes.subarray(MiB, 2 * MiB).toString('base64url') });
    assert.equal(failed.status, 503);
    assert.equal(answerOf(await mapRpc('map.begin', { sha256, byte_length: bytes.length })).received, 2 * MiB);
    assert.equal((await uploadWhole(bytes)).status, 'ready');
  });

  it('refuses bytes with another digest and a file that is no map', async () => {
    const bytes = makeMapFile({}, 500);
    const wrong = 'b'.repeat(64);
    await mapRpc('map.begin', { sha256: wrong, byte_length: bytes.length });
    assert.equal((await mapRpc('map.chunk', { sha256: wrong, offset: 0, data: bytes.toString('base64url') })).body.message, 'map_digest');
    const noMap = Buffer.from('[Basic]\nName=x\n');
    await mapRpc('map.begin', { sha256: digest(noMap), byte_length: noMap.length });
    assert.equal((await mapRpc('map.chunk', { sha256: digest(noMap), offset: 0, data: noMap.toString('base64url') })).body.message, 'invalid_map');
    assert.equal((await mapRpc('map.get', { sha256: digest(noMap) })).body.message, 'not_found');
  });
});

describe('map download', () => {
  it('streams the file through a ticket and in chunks', async () => {
    const bytes = makeMapFile({ name: 'Stream' }, Math.floor(1.5 * MiB));
    const { sha256 } = (await control('POST', '/maps', { data: bytes.toString('base64'), public: true })).body;
    const { url } = answerOf(await mapRpc('map.ticket', { sha256 }));
    assert.match(url, /^\/qelm\/maps\/download\?ticket=/);
    const stream = await fetch(running.url + url);
    assert.equal(stream.headers.get('access-control-allow-origin'), '*');
    assert.equal(digest(new Uint8Array(await stream.arrayBuffer())), sha256);
    assert.equal((await fetch(`${running.url}/qelm/maps/download?ticket=forged`)).status, 404);

    const first = answerOf(await mapRpc('map.download', { sha256, offset: 0, length: MiB }));
    const second = answerOf(await mapRpc('map.download', { sha256, offset: MiB, length: MiB }));
    assert.deepEqual([first.complete, second.complete], [false, true]);
    assert.equal(digest(Buffer.concat([Buffer.from(first.data, 'base64url'), Buffer.from(second.data, 'base64url')])), sha256);
    assert.equal((await mapRpc('map.download', { sha256, offset: 0, length: MiB + 1 })).body.message, 'invalid_request');
  });

  it('answers not_found, map_pending and map_removed', async () => {
    const { sha256 } = (await control('POST', '/maps', {})).body;
    assert.equal((await mapRpc('map.get', { sha256: 'c'.repeat(64) })).body.message, 'not_found');
    await mapRpc('map.begin', { sha256: 'd'.repeat(64), byte_length: 100 });
    assert.equal((await mapRpc('map.get', { sha256: 'd'.repeat(64) })).body.message, 'map_pending');
    await control('POST', '/maps/remove', { sha256 });
    for (const id of ['map.get', 'map.ticket']) assert.equal((await mapRpc(id, { sha256 })).body.message, 'map_removed');
    assert.equal((await fetch(`${running.url}/qelm/maps/thumb?sha256=${sha256}&cors=1`)).status, 404);
  });

  it('test faults corrupt the stream and leave out byte_length', async () => {
    const { sha256 } = (await control('POST', '/maps', { size: 4000 })).body;
    await control('PUT', '/maps/faults', { corrupt_stream: true, omit_byte_length: true });
    const { url } = answerOf(await mapRpc('map.ticket', { sha256 }));
    const bytes = new Uint8Array(await (await fetch(running.url + url)).arrayBuffer());
    assert.equal(bytes.length, 4000);
    assert.notEqual(digest(bytes), sha256);
    assert.equal('byte_length' in answerOf(await mapRpc('map.get', { sha256 })), false);
  });

  it('serves a thumbnail picture', async () => {
    const { sha256 } = (await control('POST', '/maps', { theater: 'DESERT' })).body;
    const answer = await fetch(`${running.url}/qelm/maps/thumb?sha256=${sha256}&cors=1`);
    assert.equal(answer.headers.get('content-type'), 'image/svg+xml');
    assert.match(await answer.text(), /^<svg/);
  });
});

describe('what a real service passes through', () => {
  it('a seeded map without a thumbnail answers 404 on the picture route', async () => {
    const { sha256 } = (await control('POST', '/maps', { thumbnail: false })).body;
    assert.equal((await fetch(`${running.url}/qelm/maps/thumb?sha256=${sha256}&cors=1`)).status, 404);
  });

  it('a record declares the size the catalogue holds, also past 8 MiB, and seeds may be larger', async () => {
    const { sha256 } = (await control('POST', '/maps', { byte_length: 2 ** 40 })).body;
    assert.equal(answerOf(await mapRpc('map.get', { sha256 })).byte_length, 2 ** 40);
    const big = await control('POST', '/maps', { size: 9 * MiB });
    assert.equal(big.status, 200);
    assert.equal(answerOf(await mapRpc('map.get', { sha256: big.body.sha256 })).byte_length, 9 * MiB);
  });

  it('reads map names as windows-1252', async () => {
    const file = Buffer.concat([Buffer.from('[Basic]\nName='), Buffer.from([0x93, 0x80, 0x20, 0xe9, 0x94]), Buffer.from('\n'), makeMapFile({}).subarray(25)])
    const seeded = await control('POST', '/maps', { data: file.toString('base64') });
    assert.equal(seeded.status, 200, JSON.stringify(seeded.body));
    assert.equal(answerOf(await mapRpc('map.get', { sha256: seeded.body.sha256 })).name, '\u201c\u20ac \u00e9\u201d');
    const made = await control('POST', '/maps', { name: '“Ünïcödé” – €100' });
    assert.equal(made.body.name, '“Ünïcödé” – €100');
  });

  it('counts players past 8 when MaxPlayers declares them and every start is set', async () => {
    const { sha256 } = (await control('POST', '/maps', { players: 12 })).body;
    assert.equal(answerOf(await mapRpc('map.get', { sha256 })).players, 12);
  });

  it('passes the co-op fields on in records and in a room\'s map', async () => {
    const { sha256 } = (await control('POST', '/maps', { players: 6, official: true, coop_ais: 3, coop_players: [0, 2], coop_enemies: 4 })).body;
    assert.deepEqual(
      (({ coop_ais, coop_players, coop_enemies }) => ({ coop_ais, coop_players, coop_enemies }))(answerOf(await mapRpc('map.get', { sha256 }))),
      { coop_ais: 3, coop_players: [0, 2], coop_enemies: 4 },
    );
    const { roomMapOf } = await import('../src/rooms/maps.js');
    assert.deepEqual(roomMapOf(running.service.maps, sha256)?.coop_players, [0, 2]);
  });
});

describe('map lists', () => {
  beforeEach(async () => {
    await control('POST', '/maps', { name: 'Official Alpha', official: true, plays: 50, players: 8 });
    await control('POST', '/maps', { name: 'Public Bravo', public: true, plays: 70, game_modes: ['navalwar'] });
    await control('POST', '/maps', { name: 'Hidden Charlie', plays: 90 });
    await uploadWhole(makeMapFile({ name: 'My Delta' }, 900));
  });

  const names = (answer: any) => answer.maps.map((m: any) => m.name);

  it('lists what the caller may pick, by search and mode', async () => {
    assert.deepEqual(names(answerOf(await mapRpc('map.list', { search: '', mode: '', offset: 0, limit: 50 }))), [
      'My Delta',
      'Official Alpha',
      'Public Bravo',
    ]);
    assert.deepEqual(names(answerOf(await mapRpc('map.list', { search: 'a', mode: '', offset: 0, limit: 50 }, otherToken))), [
      'Official Alpha',
      'Public Bravo',
    ]);
    assert.deepEqual(names(answerOf(await mapRpc('map.list', { search: '', mode: 'navalwar', offset: 0, limit: 50 }))), ['Public Bravo']);
    assert.deepEqual(names(answerOf(await mapRpc('map.list', { search: ' ALPHA ', mode: 'standard', offset: 0, limit: 50 }))), ['Official Alpha']);
  });

  it('pages the library by scope and sort with the total', async () => {
    const library = async (query: object) => answerOf(await mapRpc('map.library', { search: '', mode: '', offset: 0, limit: 24, ...query }));
    assert.deepEqual(names(await library({ scope: '', sort: 'plays' })), ['Public Bravo', 'Official Alpha', 'My Delta']);
    assert.deepEqual(names(await library({ scope: 'official', sort: 'plays' })), ['Official Alpha']);
    assert.deepEqual(names(await library({ scope: 'player', sort: 'plays' })), ['Public Bravo']);
    assert.deepEqual(names(await library({ scope: 'mine', sort: 'newest' })), ['My Delta']);
    assert.deepEqual(names(await library({ scope: '', sort: 'players' }))[0], 'Official Alpha');
    const page = await library({ scope: '', sort: 'name', offset: 1, limit: 1 });
    assert.deepEqual([names(page), page.total], [['Official Alpha'], 3]);
    assert.equal((await mapRpc('map.library', { scope: 'everything', sort: 'plays' })).body.message, 'invalid_request');
  });
});
