// A room's game in the launcher's real window: a second player (a bot on the socket) joins and
// readies, the user starts, the stand-in engine runs once for the room's game, and when both
// players' launchers reported their results the game is over and the room open for the next one.
//
// Usage: node room-game.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service,
// with the stand-in engine beside it>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeProfile, openHostedRoom, openWindow, playAsLauncher, readyPlayer, register, rest, startService } from './stack.mjs';

let driver;
let profile;
let serviceProcess;

before(async () => {
  serviceProcess = await startService();
  // With a retail folder, so that the engine is ready and the first-run panel stays away.
  profile = makeProfile('qelm-window-room-', { retail: true });
  driver = await openWindow(profile);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
});

after(async () => {
  await driver?.stop();
  serviceProcess?.kill('SIGTERM');
  profile?.remove();
});

test("the room's game starts the stand-in engine once, and the room opens again when it ends", async () => {
  const build = (await driver.invoke('qelm_build_identity')).ok;
  const me = await register('commander@example.com', 'Commander');
  const rival = await register('rival@example.com', 'Rival');
  const map = await rest('POST', '/__test/maps', { body: { name: 'Snow Pass', players: 2, official: true } });
  const record = path.join(profile.home, 'engine-record.json');
  await rest('PUT', '/__test/rooms/timings', { body: { accept_ms: 600000, relay: 'ini', spawn_extra: `[QelmSim]\nExit=10\nRecord=${record}` } });
  const roomId = await openHostedRoom(driver, me, { map, build });
  const bot = await readyPlayer(driver, rival, roomId, { map, build });
  await driver.waitFor(() => driver.execute(`return !!document.querySelector('.room-start') && !document.querySelector('.room-start').disabled && /Everyone is ready/.test(document.body.textContent)`), 'the start button', 20000);
  // The host's own map may still be on its way when the guest is ready: a start then only shows
  // the blocker.
  await driver.waitFor(() => bot.states.at(-1)?.map_status?.[me.id] === 'installed', 'the host\'s map installed', 20000);

  await driver.execute(`document.querySelector('.room-start').click()`);
  await driver.waitFor(() => fs.existsSync(record), 'the stand-in engine run', 30000);
  const started = bot.states.find((s) => s.phase === 'connecting');
  const seen = JSON.parse(fs.readFileSync(record, 'utf8'));
  assert.match(JSON.stringify(seen), new RegExp(`GameID=${started.game_id}`));

  // The rival's launcher reports his loss, the user's his win: the game is over and the room open
  // for the next one, with the engine run only once.
  assert.equal(await playAsLauncher(rival, started.game_id, { exit: 11 }), 'lost');
  await driver.waitFor(() => bot.states.at(-1)?.phase === 'open', 'the room open again', 30000);
  await driver.waitFor(() => driver.execute(`return document.querySelector('.room-title h1')?.textContent === 'Night fight' && location.pathname.startsWith('/rooms/')`), 'the room page again', 20000);
  const game = await rest('GET', `/__test/games/${started.game_id}`);
  assert.equal(game.state, 'ended');
  assert.deepEqual(game.finish_reports.map((r) => [r.user_id, r.payload.result]).sort(), [[me.id, 'won'], [rival.id, 'lost']].sort(), 'one report of each: the engine ran once');
  bot.close();
});
