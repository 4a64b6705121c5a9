import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { KeptState } from '../src/state/kept.js';
import { call, startService } from './helpers.js';
import {
  conversation,
  downloadMap,
  friendsOf,
  historyOf,
  openConversation,
  playGame,
  replayOf,
  requestFriend,
  say,
  signUp,
  uploadMap,
} from './keptHelpers.js';

const root = mkdtempSync(join(tmpdir(), 'qelm-kept-'));
after(() => rmSync(root, { recursive: true, force: true }));
let folders = 0;
const freshFolder = (): string => join(root, `run-${++folders}`);

// A service keeping its state in `folder`, the lines of its log collected.
async function startKeeping(folder: string, sessionKey = 'kept-session-key') {
  const lines: string[] = [];
  const original = console.log;
  console.log = (...args: unknown[]) => void lines.push(args.join(' '));
  try {
    const running = await startService({ stateDir: folder, accountsFile: join(folder, 'accounts.json'), sessionKey });
    return { ...running, lines: lines.filter((line) => line.startsWith('state:')) };
  } finally {
    console.log = original;
  }
}

// Everything one user and a friend play: answers how to check it was kept.
async function playEverything(base: string) {
  const ann = await signUp(base, 'ann');
  const bob = await signUp(base, 'bob');
  const cyd = await signUp(base, 'cyd');
  await requestFriend(base, ann, bob);
  await requestFriend(base, bob, ann);
  await requestFriend(base, cyd, ann);
  const { socket, channelId } = await openConversation(base, ann, bob);
  const said = [await say(socket, channelId, 'hello bob'), await say(socket, channelId, '你好')];
  socket.close();
  const map = await uploadMap(base, ann, 'Kept Ridge');
  const game = await playGame(base, [ann, bob]);
  return { ann, bob, cyd, channelId, said, map, game };
}

describe('state folder', () => {
  it('keeps friends and requests, conversations, games with history, replays and uploaded map files across a restart', async () => {
    const folder = freshFolder();
    const first = await startKeeping(folder);
    const played = await playEverything(first.url);
    await first.close();

    const second = await startKeeping(folder);
    try {
      const { ann, bob, cyd, channelId, said, map, game } = played;
      assert.deepEqual(second.lines, []);
      assert.deepEqual(await friendsOf(second.url, ann), [['bob', 0], ['cyd', 2]]);
      assert.deepEqual(await friendsOf(second.url, cyd), [['ann', 1]]);
      assert.deepEqual(await conversation(second.url, bob, channelId), [[said[0], 'hello bob'], [said[1], '你好']]);
      assert.deepEqual(await historyOf(second.url, bob), [game.gameId]);
      assert.equal(await replayOf(second.url, bob, game.gameId), game.replay);
      assert.deepEqual(await downloadMap(second.url, ann, map.sha256), map.bytes);
      // The game's own record (its relay records, the replay its player uploaded) too.
      const kept = (await call(second.url, 'GET', `/__test/games/${game.gameId}`)).body;
      assert.deepEqual([kept.state, kept.players, kept.replay_uploads], ['ended', [ann.id, bob.id], 1]);
      // No room, socket or session is a file; passwords only as hashes.
      const files = readdirSync(folder).sort();
      assert.deepEqual(files, ['accounts.json', 'files', 'games.json', 'maps.json', 'replays.json', 'social.json', 'stats.json']);
      const everything = files.filter((name) => name.endsWith('.json')).map((name) => readFileSync(join(folder, name), 'utf8')).join('\n');
      assert.doesNotMatch(everything, /kept-password-1/);
      assert.ok(!everything.includes(ann.token) && !everything.includes(ann.token.split('.')[2]!), 'no session token');
    } finally {
      await second.close();
    }
  });

  it('removes the side files a killed write left, and no other file', async () => {
    const folder = freshFolder();
    const first = await startKeeping(folder);
    await first.close();
    const left = ['games.json.tmp', 'accounts.json.tmp', `files/${'a'.repeat(64)}.tmp`];
    const others = ['notes.tmp', 'files/notes.tmp'];
    for (const name of [...left, ...others]) writeFileSync(join(folder, name), '{"version":1,"da');
    const second = await startKeeping(folder);
    await second.close();
    assert.deepEqual(second.lines, []);
    assert.deepEqual([...left, ...others].filter((name) => existsSync(join(folder, name))), others);
  });

  it('keeps nothing but accounts without a state folder', async () => {
    const folder = freshFolder();
    const running = await startService({ accountsFile: join(folder, 'accounts.json') });
    try {
      await playEverything(running.url);
      assert.equal((await call(running.url, 'POST', '/__test/state/save')).status, 404);
    } finally {
      await running.close();
    }
    assert.deepEqual(readdirSync(folder), ['accounts.json']);
  });
});

describe('a state file that cannot be read whole', () => {
  // Each case spoils one file of a kept folder; the service starts with the rest, says so in one
  // line and keeps the spoiled file beside it.
  const cases: Array<{ name: string; spoil: (folder: string, played: Awaited<ReturnType<typeof playEverything>>) => void; line: RegExp; aside: string; still: (base: string, played: Awaited<ReturnType<typeof playEverything>>) => Promise<void> }> = [
    {
      name: 'a cut-off file is moved aside, and the other parts are read',
      spoil: (folder) => writeFileSync(join(folder, 'social.json'), readFileSync(join(folder, 'social.json'), 'utf8').slice(0, 40)),
      line: /^state: social\.json could not be read \(.+\); it is kept as social\.json\.bad-\d{8}T\d{6}Z and the service starts without it$/,
      aside: 'social.json',
      still: async (base, { ann, bob, game }) => {
        assert.deepEqual(await friendsOf(base, ann), []);
        assert.deepEqual(await historyOf(base, bob), [game.gameId]);
      },
    },
    {
      name: 'a file of another shape is moved aside',
      spoil: (folder) => writeFileSync(join(folder, 'stats.json'), '{"version":1,"data":[1,2,3]}'),
      line: /^state: stats\.json could not be read \(not a statistics book\); it is kept as stats\.json\.bad-\S+ and the service starts without it$/,
      aside: 'stats.json',
      still: async (base, { ann, bob }) => {
        assert.deepEqual(await historyOf(base, bob), []);
        assert.deepEqual(await friendsOf(base, ann), [['bob', 0], ['cyd', 2]]);
      },
    },
    {
      name: 'a file with one entry that does not read is copied aside and the rest taken',
      spoil: (folder) => {
        const file = JSON.parse(readFileSync(join(folder, 'social.json'), 'utf8'));
        file.data.friends[0][1][0][1].state = 'best';
        writeFileSync(join(folder, 'social.json'), JSON.stringify(file));
      },
      line: /^state: 1 entry of social\.json could not be read; the file is kept as social\.json\.bad-\S+ and the service starts with the rest$/,
      aside: 'social.json',
      still: async (base, { bob, channelId, said }) => {
        assert.deepEqual((await conversation(base, bob, channelId)).map(([id]) => id), said);
      },
    },
    {
      name: 'a stored message that does not read is left out, the conversation\'s other lines kept',
      spoil: (folder, { said }) => {
        const file = JSON.parse(readFileSync(join(folder, 'social.json'), 'utf8'));
        const messages = file.data.messages.flatMap(([, list]: [string, any[]]) => list);
        messages.find((m: any) => m.message_id === said[0]).content = 5;
        writeFileSync(join(folder, 'social.json'), JSON.stringify(file));
      },
      line: /^state: 1 entry of social\.json could not be read; the file is kept as social\.json\.bad-\S+ and the service starts with the rest$/,
      aside: 'social.json',
      still: async (base, { bob, channelId, said }) => {
        assert.deepEqual(await conversation(base, bob, channelId), [[said[1], '你好']]);
      },
    },
    {
      name: 'a map whose file lost its bytes is left out, the other maps kept',
      spoil: (folder, { map }) => {
        const file = JSON.parse(readFileSync(join(folder, 'maps.json'), 'utf8'));
        const own = file.data.find((m: any) => m.sha256 === map.sha256);
        writeFileSync(join(folder, 'files', own.bytes.$file), 'not the map');
      },
      line: /^state: 1 entry of maps\.json could not be read; the file is kept as maps\.json\.bad-\S+ and the service starts with the rest$/,
      aside: 'maps.json',
      still: async (base, { bob, game }) => {
        assert.equal(await replayOf(base, bob, game.gameId), game.replay);
      },
    },
    {
      name: 'a map whose players are no list is left out, the other maps kept',
      spoil: (folder, { map }) => {
        const file = JSON.parse(readFileSync(join(folder, 'maps.json'), 'utf8'));
        file.data.find((m: any) => m.sha256 === map.sha256).playedBy = 7;
        writeFileSync(join(folder, 'maps.json'), JSON.stringify(file));
      },
      line: /^state: 1 entry of maps\.json could not be read; the file is kept as maps\.json\.bad-\S+ and the service starts with the rest$/,
      aside: 'maps.json',
      still: async (base, { bob, game }) => {
        assert.equal(await replayOf(base, bob, game.gameId), game.replay);
      },
    },
    {
      name: 'an accounts file that is no JSON is moved aside',
      spoil: (folder) => writeFileSync(join(folder, 'accounts.json'), '\u0000\u0000\u0000'),
      line: /^state: accounts\.json could not be read \(.+\); it is kept as accounts\.json\.bad-\S+ and the service starts without it$/,
      aside: 'accounts.json',
      still: async (base, { ann }) => {
        assert.equal((await call(base, 'GET', '/v2/account', { token: ann.token })).status, 401);
      },
    },
  ];

  for (const { name, spoil, line, aside, still } of cases) {
    it(name, async () => {
      const folder = freshFolder();
      const first = await startKeeping(folder);
      const played = await playEverything(first.url);
      await first.close();
      spoil(folder, played);
      const spoiledNow = readFileSync(join(folder, aside));

      const second = await startKeeping(folder);
      try {
        assert.equal(second.lines.length, 1, second.lines.join('\n'));
        assert.match(second.lines[0]!, line);
        const keptAs = readdirSync(folder).filter((file) => file.startsWith(`${aside}.bad-`));
        assert.equal(keptAs.length, 1);
        // The file kept aside is the spoiled one, whole.
        assert.deepEqual(readFileSync(join(folder, keptAs[0]!)), spoiledNow);
        await still(second.url, played);
      } finally {
        await second.close();
      }
      // What the service started with is written back, and reads whole at the next start.
      const third = await startKeeping(folder);
      await third.close();
      assert.deepEqual(third.lines, []);
    });
  }

  it('logs a folder that takes no writes once, and writes the change when it takes them again', () => {
    const folder = freshFolder();
    const lines: string[] = [];
    const part = { value: 1, save: () => part.value, restore: () => 0 };
    const kept = new KeptState(folder, (text) => lines.push(text));
    kept.add('counter', part);
    kept.restore();
    // The side file's place is taken, so the part cannot be written.
    mkdirSync(join(folder, 'counter.json.tmp'));
    part.value = 2;
    kept.settle();
    kept.settle();
    assert.equal(lines.length, 1);
    assert.match(lines[0]!, /^state: could not write the state folder \(EISDIR.*\); trying again with the next change$/);
    assert.deepEqual(JSON.parse(readFileSync(join(folder, 'counter.json'), 'utf8')), { version: 1, data: 1 });
    rmSync(join(folder, 'counter.json.tmp'), { recursive: true });
    kept.close();
    assert.deepEqual(JSON.parse(readFileSync(join(folder, 'counter.json'), 'utf8')), { version: 1, data: 2 });
  });
});
