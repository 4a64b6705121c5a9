import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { sleep } from './helpers.js';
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
  type Player,
} from './keptHelpers.js';

// The service process killed (SIGKILL) at random moments of a burst of changes, several times,
// and started again on the same folder: everything it acknowledged before is there, and every
// file reads whole.

const root = fileURLToPath(new URL('..', import.meta.url));
const folder = mkdtempSync(join(tmpdir(), 'qelm-kept-kill-'));
after(() => rmSync(folder, { recursive: true, force: true }));

interface Started {
  child: ChildProcess;
  url: string;
  // Lines of its log about its state files.
  stateLines: string[];
  exited: Promise<void>;
}

async function startProcess(): Promise<Started> {
  const args = ['--import', 'tsx', 'src/main.ts', '--port', '0', '--test-control', '--session-key', 'kill-test-key',
    '--state-dir', folder, '--accounts-file', join(folder, 'accounts.json')];
  const child = spawn(process.execPath, args, { cwd: root, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const stateLines: string[] = [];
  let url = '';
  const lines = createInterface({ input: child.stdout! });
  for await (const line of lines) {
    if (line.startsWith('state:')) stateLines.push(line);
    url ||= /^node node-1 listening on (\S+)$/.exec(line)?.[1] ?? '';
    if (line === 'service ready') break;
  }
  assert.ok(url, 'the service started');
  lines.on('line', (line) => line.startsWith('state:') && stateLines.push(line));
  return { child, url, stateLines, exited };
}

// What the service acknowledged, to be found after every restart.
const acknowledged = {
  friendRequests: [] as Array<[Player, Player]>,
  messages: [] as Array<{ of: Player; channelId: string; id: string; text: string }>,
  maps: [] as Array<{ by: Player; sha256: string; bytes: Buffer }>,
  games: [] as Array<{ of: Player; gameId: string; replay: string }>,
};

async function checkAcknowledged(base: string): Promise<void> {
  const friendLists = new Map<Player, Map<string, number>>();
  for (const [from, to] of acknowledged.friendRequests) {
    if (!friendLists.has(from)) friendLists.set(from, new Map(await friendsOf(base, from)));
    const state = friendLists.get(from)!.get(to.name);
    assert.ok(state === 0 || state === 1, `${from.name} asked ${to.name} to be friends`);
  }
  const conversations = new Map<string, Array<[string, string]>>();
  for (const { of, channelId, id, text } of acknowledged.messages) {
    if (!conversations.has(channelId)) conversations.set(channelId, await conversation(base, of, channelId));
    assert.ok(conversations.get(channelId)!.some(([kept, said]) => kept === id && said === text), `message ${text} kept`);
  }
  for (const { by, sha256, bytes } of acknowledged.maps) assert.deepEqual(await downloadMap(base, by, sha256), bytes);
  for (const { of, gameId, replay } of acknowledged.games) {
    assert.ok((await historyOf(base, of)).includes(gameId), `game ${gameId} in the history`);
    assert.equal(await replayOf(base, of, gameId), replay);
  }
}

// Two friends of a round, in a conversation.
async function friends(base: string, round: number) {
  const ann = await signUp(base, `ann${round}`);
  const bob = await signUp(base, `bob${round}`);
  await requestFriend(base, ann, bob);
  await requestFriend(base, bob, ann);
  acknowledged.friendRequests.push([ann, bob], [bob, ann]);
  return { ann, bob, ...(await openConversation(base, ann, bob)) };
}

// Changes as fast as the service takes them, recorded once acknowledged, until the process dies.
async function burst(base: string, round: number, { ann, bob, socket, channelId }: Awaited<ReturnType<typeof friends>>): Promise<void> {
  const workers = [
    async () => {
      for (let n = 0; ; n++) {
        const text = `round ${round} message ${n}`;
        const gone = socket.closed.then(() => Promise.reject(new Error('the socket closed')));
        acknowledged.messages.push({ of: bob, channelId, id: await Promise.race([say(socket, channelId, text), gone]), text });
      }
    },
    async () => {
      for (let n = 0; ; n++) {
        const other = await signUp(base, `cyd${round}x${n}`);
        await requestFriend(base, other, ann);
        acknowledged.friendRequests.push([other, ann]);
      }
    },
    async () => {
      for (let n = 0; ; n++) acknowledged.maps.push({ by: ann, ...(await uploadMap(base, ann, `Kill Map ${round}-${n}`)) });
    },
    async () => {
      for (;;) acknowledged.games.push({ of: bob, ...(await playGame(base, [ann, bob])) });
    },
  ];
  // Each worker stops at its first refused or broken request: the process is gone.
  await Promise.all(workers.map((work) => work().catch(() => undefined)));
}

describe('a service killed in the middle of writing', () => {
  it('keeps everything it acknowledged and every file whole, kill after kill', async () => {
    const rounds = 8;
    for (let round = 0; round < rounds; round++) {
      const running = await startProcess();
      assert.deepEqual(running.stateLines, [], 'every file read whole');
      await checkAcknowledged(running.url);
      const changes = burst(running.url, round, await friends(running.url, round));
      await sleep(150 + Math.floor(Math.random() * 600));
      running.child.kill('SIGKILL');
      await running.exited;
      await changes;
    }
    const last = await startProcess();
    try {
      assert.deepEqual(last.stateLines, []);
      await checkAcknowledged(last.url);
      assert.ok(acknowledged.messages.length > rounds && acknowledged.games.length > 0 && acknowledged.maps.length > 0, 'the bursts changed something');
    } finally {
      last.child.kill('SIGTERM');
      await last.exited;
    }
    const files = readdirSync(folder).sort();
    assert.deepEqual(files, ['accounts.json', 'files', 'games.json', 'maps.json', 'replays.json', 'social.json', 'stats.json']);
    for (const file of files.filter((name) => name.endsWith('.json'))) JSON.parse(readFileSync(join(folder, file), 'utf8'));
  });
});
