// Many engine runs in the launcher's real window with the stand-in engine beside it: normal ends
// with every exit code, crashes, stops from the page (`qelm_kill`), kills from outside, and two
// spawns at once. The page drives the runs through the bridge in batches and counts the
// `qelm://exit` events; every run must end with exactly one, carrying its code. Afterwards the
// launcher's descriptors, threads, memory and work folders must be back where they were.
//
// Usage: node engine-soak.test.mjs <path of a qelm80z-launcher built with QELM_TEST_HOOKS, with
// the stand-in engine qelm80z beside it>
// QELM_SOAK_RUNS sets the number of runs (default 150; 1000 for the full soak), QELM_SOAK_SEED
// the mix. Needs a display and a session bus (xvfb-run ... dbus-run-session --).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Driver } from './webdriver.mjs';
import { childrenOf, usage, waitForChild } from './process-usage.mjs';

const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build/qelm80z-launcher');
const runCount = Number(process.env.QELM_SOAK_RUNS ?? 150);
const seed = Number(process.env.QELM_SOAK_SEED ?? 20261217);
const batchSize = 50;
const warmUpRuns = 30;
// The launcher's resident memory may move a little with the allocator's and the webview's own
// caches; a leak of a run's buffers over hundreds of runs is well past this.
const rssMarginKiB = 8 * 1024;
const appId = 'com.qelm80z.launcher';
const engineName = 'qelm80z';

let driver;
let home;
let tmp;
let launcherPid;
let killer;
const killedFromOutside = new Set();

// A small seeded generator, so that a failing mix can be run again.
function random(state) {
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

/** The runs of the soak with the code each must end with. */
function planRuns(count, next) {
  const plan = [];
  for (let i = 0; i < count; i++) {
    const roll = next();
    if (roll < 0.45) {
      const code = [0, 10, 11, 12, 13][Math.floor(next() * 5)];
      // Some runs belong to an online game and keep their replay.
      const gameId = next() < 0.2 ? `5eed${i.toString(16).padStart(4, '0')}-0000-4000-8000-${'0'.repeat(12)}` : '';
      plan.push({ kind: 'end', steer: `Exit=${code}${gameId ? '' : '\nReplay=no'}`, expect: code, gameId });
    } else if (roll < 0.55) {
      plan.push({ kind: 'end', steer: 'Exit=crash\nReplay=no', expect: 139, gameId: '' });
    } else if (roll < 0.7) {
      plan.push({ kind: 'stop', steer: 'Hang=yes\nReplay=no', expect: 1, gameId: '' });
    } else if (roll < 0.85) {
      plan.push({ kind: 'outside', steer: 'Hang=yes\nReplay=no\nOutsideKill=yes', expect: 128 + 9, gameId: '' });
    } else {
      plan.push({ kind: 'double', steer: 'Hang=yes\nReplay=no', expect: 1, gameId: '' });
    }
  }
  return plan;
}

// Runs one batch in the page: every run through `window.__QELM__`, its exit counted by a
// listener of the bridge installed once for the page's life.
const batchScript = `const done = arguments[arguments.length - 1];
const plan = arguments[0];
(async () => {
  const bridge = window.__QELM__;
  if (!window.__soak) {
    const soak = { exits: [], hung: 0, wakers: new Set() };
    soak.wake = () => { for (const wake of [...soak.wakers]) wake(); };
    soak.until = (test, ms) => new Promise((resolve, reject) => {
      if (test()) return resolve();
      const timer = setTimeout(() => { soak.wakers.delete(check); reject(new Error('timed out')); }, ms);
      const check = () => { if (test()) { clearTimeout(timer); soak.wakers.delete(check); resolve(); } };
      soak.wakers.add(check);
    });
    await bridge.listen('qelm://exit', (e) => { soak.exits.push(e.payload); soak.wake(); });
    await bridge.listen('qelm://status', (e) => { if (e.payload === 'running until stopped') { soak.hung++; soak.wake(); } });
    window.__soak = soak;
  }
  const soak = window.__soak;
  const results = [];
  const spawn = (run) => bridge.invoke('qelm_spawn', {
    spawnIni: '[QelmSim]\\n' + run.steer + '\\n', scenario: 'soak.map', mapSha256: '', gameId: run.gameId,
  }).then(() => null, (error) => String(error));
  for (const run of plan) {
    const exitsBefore = soak.exits.length;
    const hungBefore = soak.hung;
    const result = { refused: [], code: null, exits: 0 };
    try {
      if (run.kind === 'double') {
        const answers = await Promise.all([spawn(run), spawn(run)]);
        result.refused = answers.filter((answer) => answer !== null);
        if (result.refused.length < 2) {
          await soak.until(() => soak.hung > hungBefore, 10000);
          await bridge.invoke('qelm_kill', {});
        }
      } else {
        const refused = await spawn(run);
        if (refused !== null) result.refused.push(refused);
        else if (run.kind === 'stop') {
          await soak.until(() => soak.hung > hungBefore, 10000);
          await bridge.invoke('qelm_kill', {});
        }
      }
      if (result.refused.length < (run.kind === 'double' ? 2 : 1)) await soak.until(() => soak.exits.length > exitsBefore, 15000);
    } catch (error) {
      result.error = String(error);
    }
    result.code = soak.exits.length > exitsBefore ? soak.exits[exitsBefore] : null;
    result.exits = soak.exits.length - exitsBefore;
    results.push(result);
  }
  return { results, total: soak.exits.length };
})().then(done, (error) => done({ error: String(error) }));`;

async function runBatch(plan) {
  const value = await driver.call('POST', '/execute/async', { script: batchScript, args: [plan] }, 600000);
  if (value.error) throw new Error(`the batch failed in the page: ${value.error}`);
  return value;
}

/** All runs of the plan in batches; answers the number of exits the page counted in all. */
async function runAll(plan, check) {
  let total = 0;
  for (let first = 0; first < plan.length; first += batchSize) {
    const batch = plan.slice(first, first + batchSize);
    const { results, total: counted } = await runBatch(batch);
    results.forEach((result, i) => check(batch[i], result, first + i));
    total = counted;
  }
  return total;
}

function checkRun(run, result, index) {
  const where = `run ${index} (${run.kind}, ${run.steer.replaceAll('\n', ' ')}): ${JSON.stringify(result)}`;
  assert.equal(result.error, undefined, where);
  if (run.kind === 'double') assert.deepEqual(result.refused, ['qelm80z is already running'], where);
  else assert.deepEqual(result.refused, [], where);
  assert.equal(result.exits, 1, `exactly one exit: ${where}`);
  assert.equal(result.code, run.expect, where);
}

const workFolders = () => fs.readdirSync(tmp).filter((name) => name.startsWith('qelm80z-spawn-'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits until the launcher's threads and descriptors are no more than `limit`'s, then reads them. */
async function settledUsage(limit, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let now = usage(launcherPid);
  while (Date.now() < end && (now.threads > limit.threads || now.fds > limit.fds)) {
    await sleep(200);
    now = usage(launcherPid);
  }
  return now;
}

before(async () => {
  assert.ok(fs.existsSync(path.join(path.dirname(launcher), engineName)), 'the stand-in engine beside the launcher');
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-soak-'));
  tmp = path.join(home, 'tmp');
  fs.mkdirSync(tmp);
  fs.mkdirSync(path.join(home, 'retail'));
  fs.writeFileSync(path.join(home, 'retail', 'ra2md.mix'), 'stand-in');
  const env = { ...process.env, HOME: home, TMPDIR: tmp, XDG_DATA_HOME: path.join(home, 'data'),
                XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') };
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.call('POST', '/timeouts', { script: 600000 });
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login', 20000);
  launcherPid = (await waitForChild(driver.child.pid, 'qelm80z-launche')).pid;
  const retail = await driver.invoke('qelm_set_retail', { path: path.join(home, 'retail') });
  assert.ok('ok' in retail, `the retail folder is taken: ${JSON.stringify(retail)}`);

  // Kills from outside: any engine of the launcher whose spawn description asks for it.
  killer = setInterval(() => {
    for (const child of childrenOf(launcherPid)) {
      if (child.comm !== engineName || child.state === 'Z' || killedFromOutside.has(child.pid)) continue;
      let spawnIni = '';
      try { spawnIni = fs.readFileSync(`/proc/${child.pid}/cwd/spawn.ini`, 'utf8'); } catch { continue; }
      if (!spawnIni.includes('OutsideKill=yes')) continue;
      killedFromOutside.add(child.pid);
      try { process.kill(child.pid, 'SIGKILL'); } catch { /* already gone */ }
    }
  }, 10);
});

after(async () => {
  clearInterval(killer);
  await driver?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

test(`${runCount} engine runs each end with exactly one exit, and the launcher gives back what they took`, async (t) => {
  const next = random(seed);
  // Warm-up: the first runs grow caches and pools that then stay; the baseline is taken after.
  let spawned = await runAll(planRuns(warmUpRuns, next), checkRun);
  await sleep(1500);
  const baseline = await settledUsage({ threads: Infinity, fds: Infinity });
  const foldersBefore = workFolders();

  const plan = planRuns(runCount, next);
  const started = Date.now();
  const total = await runAll(plan, checkRun);
  const seconds = (Date.now() - started) / 1000;
  spawned += plan.length;
  // No late or doubled exit arrives after the last run: each run's exit is sent by a thread of its
  // own, which ends after it, so exits are counted once the launcher's threads are back.
  const after = await settledUsage(baseline);
  const counted = await driver.execute('return window.__soak.exits.length');
  assert.equal(total, spawned, 'one exit per run started');
  assert.equal(counted, spawned, 'no exit after the runs ended');

  const kinds = {};
  for (const run of plan) kinds[run.kind] = (kinds[run.kind] ?? 0) + 1;
  t.diagnostic(`${plan.length} runs in ${seconds.toFixed(1)} s (${(seconds * 1000 / plan.length).toFixed(0)} ms a run), seed ${seed}: ` +
    Object.entries(kinds).map(([kind, n]) => `${n} ${kind}`).join(', '));
  t.diagnostic(`launcher before: ${JSON.stringify(baseline)}, after: ${JSON.stringify(after)}`);

  assert.ok(after.fds <= baseline.fds, `open descriptors back at ${baseline.fds}: ${after.fds}`);
  assert.ok(after.threads <= baseline.threads, `threads back at ${baseline.threads}: ${after.threads}`);
  assert.ok(after.rssKiB <= baseline.rssKiB + rssMarginKiB,
    `resident memory within ${rssMarginKiB} KiB of ${baseline.rssKiB} KiB: ${after.rssKiB} KiB`);
  assert.deepEqual(workFolders(), foldersBefore, 'no work folder left behind');
  assert.deepEqual(foldersBefore, [], 'no work folder left by the warm-up');
  assert.deepEqual(childrenOf(launcherPid).filter((c) => c.comm === engineName), [], 'no engine process or zombie left');
  const kept = fs.readdirSync(path.join(home, 'data', appId, 'replays'));
  assert.ok(kept.length > 0 && kept.length <= 20, `at most 20 replays kept: ${kept.length}`);
});
