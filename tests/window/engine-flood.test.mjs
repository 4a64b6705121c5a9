// An engine that floods its output, in the launcher's real window with the stand-in engine beside
// it: every line reaches the page in its order, then the exit, and nothing after it; commands are
// answered while the flood runs; and the same holds while the window is hidden in the tray, where
// the page still runs what it is sent (the engine would otherwise wait on its output for good).
//
// Usage: node engine-flood.test.mjs <path of qelm80z-launcher with the stand-in engine beside it>
// Needs a display, a window manager and a session bus (with-window-manager.sh).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Driver } from './webdriver.mjs';

const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build/qelm80z-launcher');
const floodBytes = 4 * 1000 * 1000;
const lineBytes = 100;

let driver;
let home;

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-engine-flood-'));
  fs.mkdirSync(path.join(home, 'retail'));
  fs.writeFileSync(path.join(home, 'retail', 'ra2md.mix'), 'stand-in');
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.call('POST', '/timeouts', { script: 120000 });
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  const retail = await driver.invoke('qelm_set_retail', { path: path.join(home, 'retail') });
  assert.ok('ok' in retail, `the retail folder is taken: ${JSON.stringify(retail)}`);
});

after(async () => {
  await driver?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

// One flooding run from the page: its status lines and exit as the page saw them, and how many
// `qelm_status` calls were answered meanwhile.
const floodScript = `const done = arguments[arguments.length - 1];
const [spawnIni, hide] = arguments;
(async () => {
  const bridge = window.__QELM__;
  const seen = [];
  let exited;
  const exit = new Promise((resolve) => (exited = resolve));
  const dropStatus = await bridge.listen('qelm://status', (e) => seen.push(['status', e.payload]));
  const dropExit = await bridge.listen('qelm://exit', (e) => { seen.push(['exit', e.payload]); exited(); });
  if (hide) {
    await bridge.invoke('qelm_hide', {});
    for (let i = 0; i < 100 && document.visibilityState !== 'hidden'; i++) await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const visibility = document.visibilityState;
  await bridge.invoke('qelm_spawn', { spawnIni, scenario: 'flood.map', mapSha256: '', gameId: '' });
  let answered = 0;
  let ended = false;
  exit.then(() => (ended = true));
  while (!ended) {
    const report = await bridge.invoke('qelm_status', {});
    if (report && typeof report.executable === 'boolean') answered++;
    await Promise.race([exit, new Promise((resolve) => setTimeout(resolve, 20))]);
  }
  // Anything late would arrive within this.
  await new Promise((resolve) => setTimeout(resolve, 500));
  dropStatus();
  dropExit();
  if (hide) await bridge.invoke('qelm_show', {});
  // The engine's standard error has its own pipe and pump, so its one line may land anywhere
  // among the standard output's lines; the order that holds is within each stream.
  const errorLine = 'warning: stand-in engine draws nothing';
  const outputs = seen.filter(([kind, line]) => !(kind === 'status' && line === errorLine));
  const flood = seen.filter(([kind, line]) => kind === 'status' && /^f+$/.test(line));
  const rest = seen.filter(([kind, line]) => !(kind === 'status' && /^f+$/.test(line)));
  done({ floodLines: flood.length, floodLineLengths: [...new Set(flood.map(([, line]) => line.length))],
         firstFlood: outputs.findIndex(([kind, line]) => kind === 'status' && /^f+$/.test(line)),
         lastFlood: outputs.length - 1 - [...outputs].reverse().findIndex(([kind, line]) => kind === 'status' && /^f+$/.test(line)),
         errorLines: seen.filter(([kind, line]) => kind === 'status' && line === errorLine).length,
         rest: rest.filter(([kind, line]) => !(kind === 'status' && line === errorLine)), total: seen.length, answered, visibility });
})().catch((error) => done({ error: String(error) }));`;

async function flood(hide) {
  const spawnIni = `[QelmSim]\nReplay=no\nFloodBytes=${floodBytes}\nFloodLineBytes=${lineBytes}\n`;
  const result = await driver.call('POST', '/execute/async', { script: floodScript, args: [spawnIni, hide] }, 120000);
  assert.equal(result.error, undefined, JSON.stringify(result));
  return result;
}

function checkRun(result) {
  const where = JSON.stringify({ ...result, rest: result.rest.slice(-5) });
  assert.equal(result.floodLines, floodBytes / lineBytes, `every flood line arrives: ${where}`);
  assert.deepEqual(result.floodLineLengths, [lineBytes - 1], where);
  // The flood's lines come together, between the progress lines before them and the line after.
  assert.equal(result.lastFlood - result.firstFlood + 1, result.floodLines, `no other output line among the flood: ${where}`);
  assert.equal(result.errorLines, 1, `the standard error's line arrives once: ${where}`);
  const [last, beforeLast] = [result.rest.at(-1), result.rest.at(-2)];
  assert.deepEqual(last, ['exit', 0], `the exit comes last, and nothing after it: ${where}`);
  assert.deepEqual(beforeLast, ['status', 'flood done'], `the line after the flood comes after all of it: ${where}`);
  assert.equal(result.rest.filter(([kind]) => kind === 'exit').length, 1, where);
  assert.ok(result.answered >= 1, `commands are answered during the flood: ${where}`);
}

test('a flood of engine output reaches the page whole and in order, with commands answered meanwhile', async () => {
  checkRun(await flood(false));
});

test('with the window hidden in the tray the flood still reaches the page and the engine ends', async () => {
  const result = await flood(true);
  assert.equal(result.visibility, 'hidden', 'the page is hidden');
  checkRun(result);
});
