// The game service restarts while the user's room runs a relay game in the launcher's real window
// with the stand-in engine. The service is stopped hard and started again on the same port with
// what a restarted server keeps (session key, accounts, the module's games; see
// sim/service/README.md, Restarting): the page reconnects, tries to join its room again, which
// the restarted server no longer has, and closes it as the server's shutdown; the engine plays on
// and its result reaches the relay.
//
// Usage: node service-restart.test.mjs <path of a qelm80z-launcher built with
// QELM_WEB_MODE=local-service, with the stand-in engine beside it>
// Needs a display with a window manager and a session bus, and 127.0.0.1:7350 free (run it in a
// private network namespace).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Driver } from './webdriver.mjs';
import { openHostedRoom, readyPlayer, register, rest, startService, stopService } from './stack.mjs';

const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build-client/qelm80z-launcher');

let driver;
let home;
let serviceArgs;
let serviceProcess;

const stores = `const pinia = document.getElementById('app').__vue_app__.config.globalProperties.$pinia;
  const session = pinia._s.get('session'), room = pinia._s.get('room'), game = pinia._s.get('game');`;
// The page's states as the test saw them change, with the milliseconds since the start: shown
// when a wait runs out.
const seen = [];
const t0 = Date.now();
const pageState = () => driver.execute(`${stores}
  return { status: session.status, node: session.node, roomId: room.roomId, closings: window.__closings ?? [],
           phase: game.phase, error: game.error, offline: game.offline, ready: game.resources.ready, text: document.body.textContent };`);
// Every close reason the room store takes, as it takes it: whoever shows a closing resets it soon after.
const recordClosings = () => driver.execute(`${stores}
  window.__closings = [];
  room.$subscribe(() => { if (room.closed && window.__closings.at(-1) !== room.closed) window.__closings.push(room.closed); }, { flush: 'sync' });`);

/** Waits for a page state that passes `test`; a time-out names the last state seen. */
async function waitForState(test, what, timeoutMs = 15000) {
  let last;
  try {
    return await driver.waitFor(async () => {
      last = await pageState();
      const { text, ...shown } = last;
      const line = JSON.stringify(shown);
      if (seen.at(-1)?.[1] !== line) seen.push([Date.now() - t0, line]);
      return test(last) && last;
    }, what, timeoutMs);
  } catch (error) {
    const { text, ...shown } = last ?? {};
    const history = seen.map(([ms, line]) => `${ms} ${line}`).join('\n');
    throw new Error(`${error.message}; the page: ${JSON.stringify(shown)}\n${history}`);
  }
}

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-restart-'));
  serviceArgs = ['--session-key', 'restart-test-key', '--accounts-file', path.join(home, 'accounts.json'),
                 '--state-dir', path.join(home, 'service-state')];
  serviceProcess = await startService(serviceArgs, { stoppable: true });
  fs.mkdirSync(path.join(home, 'retail'));
  fs.writeFileSync(path.join(home, 'retail', 'ra2md.mix'), 'stand-in');
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  const retail = await driver.invoke('qelm_set_retail', { path: path.join(home, 'retail') });
  assert.ok('ok' in retail, `the retail folder is taken: ${JSON.stringify(retail)}`);
});

after(async () => {
  await driver?.stop();
  if (serviceProcess) await stopService(serviceProcess);
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

test('a service restart during a room\'s relay game: the page reconnects, the room ends as closed by the server, the result reaches the relay', async () => {
  const build = (await driver.invoke('qelm_build_identity')).ok;
  const me = await register('pilot@example.com', 'Pilot');
  const rival = await register('rival@example.com', 'Rival');
  const map = await rest('POST', '/__test/maps', { body: { name: 'Snow Pass', players: 2, official: true } });
  // The engine plays long enough for the service to go down, come back and be reconnected to.
  await rest('PUT', '/__test/rooms/timings', {
    body: { accept_ms: 600000, relay: 'offline', spawn_extra: '[QelmSim]\nDelayMs=20000\nExit=10' },
  });
  const roomId = await openHostedRoom(driver, me, { map, build });
  const bot = await readyPlayer(driver, rival, roomId, { map, build });
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.room-start') && !document.querySelector('.room-start').disabled && /Everyone is ready/.test(document.body.textContent)`), 'the start button', 20000);
  // A start while the engine's readiness is still being asked is refused by the page itself.
  await waitForState((state) => state.ready, 'the engine ready', 20000);
  await driver.execute(`document.querySelector('.room-start').click()`);
  await driver.waitFor(() => bot.states.some((s) => s.phase === 'connecting'), 'the room game started', 20000)
    .catch((error) => { throw new Error(`${error.message}: ${JSON.stringify(bot.states.at(-1))}`); });
  const running = await waitForState((state) => state.phase === 'running', 'the relay game running', 30000);
  const gameId = bot.states.find((s) => s.phase === 'connecting').game_id;
  assert.equal(running.offline, true, 'a relay game');
  assert.equal(running.status, 'online');

  // The server goes down without a word and comes back with what it keeps.
  await recordClosings();
  await rest('POST', '/__test/state/save');
  await stopService(serviceProcess, 'SIGKILL');
  bot.close();
  await waitForState((state) => state.status === 'reconnecting', 'the page reconnecting');
  serviceProcess = await startService(serviceArgs, { stoppable: true });

  await waitForState((state) => state.status === 'online', 'the page online again', 30000);
  // The room's node is the page's node, so the page tried to join the room again before closing it.
  const closed = await waitForState((state) => state.roomId === '', 'the room closed after its join was refused', 20000);
  assert.deepEqual(closed.closings, ['server_shutdown']);
  assert.equal(`${roomId}`.split('.')[1], closed.node);
  assert.equal(closed.phase, 'running', 'the engine plays on');
  assert.deepEqual((await rest('GET', '/__test/rooms')).rooms, [], 'no room after the restart');
  await waitForState((state) => state.text.includes('The server closed the room'), 'the closing shown');

  const reported = await driver.waitFor(async () => {
    const game = await rest('GET', `/__test/games/${gameId}`);
    return game.finish_reports.length > 0 && game;
  }, 'the finish report at the relay', 40000);
  assert.deepEqual(reported.finish_reports.map((r) => [r.user_id, r.payload]), [[me.id, { match_id: reported.match_id, result: 'won' }]]);
  const ended = await waitForState((state) => ['finished', 'idle'].includes(state.phase), 'the run over', 20000);
  assert.equal(ended.error, '');
  assert.equal(await driver.execute('return !!document.querySelector(".crash-log")'), false);
});
