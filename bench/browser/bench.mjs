// The launcher against a browser-based shell on the same page: the launcher's web UI,
// built for the local stand-in service, served over HTTP to Debian's chromium in app mode,
// and the launcher's own window (its test build, started by WebKitWebDriver). Both start
// signed in (a stored session, copied into a fresh data or profile folder for each start)
// onto the lobby of a crowd of 500 rooms; then 200 lobby chat lines are said. Runs alternate
// between the two; prints medians side by side:
//   start to interactive   process start until the room table shows the 500 rooms and a
//                          search typed into it has filtered the table and been painted
//   whole-tree memory      PSS (smaps_rollup) of every process of the program on the lobby,
//                          from 2 s after the chat lines: the median of 9 samples 0.5 s apart
//
// Usage: node bench.mjs <qelm80z-launcher (test hooks, local-service web UI)> <its dist folder> [runs]
// Needs a display, a session bus and 127.0.0.1:7350 free (see run.sh).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startServer } from '../../web/tests/e2e/serve.mjs';
import { AppWindow } from './chromium.mjs';
import { seedRooms, sayInLobby, signUp, startService } from '../lib/crowd-service.mjs';
import { lobbyChatLines, lobbyProbe } from '../lib/lobby-probe.mjs';
import { LauncherWindow, signedInTemplate } from '../lib/launcher-window.mjs';
import { median, startedAtMs, treeMemory, treeOf } from '../lib/process-tree.mjs';

const launcher = path.resolve(process.argv[2] ?? 'build-bench/qelm80z-launcher');
const dist = path.resolve(process.argv[3] ?? 'build-bench/dist-local-service');
const runs = Number(process.argv[4] ?? 5);
const roomCount = 500;
const chatCount = 200;
const settleMs = 2000;
const memorySamples = 9;
const sampleGapMs = 500;

async function poll(evaluate, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const value = await evaluate().catch(() => null);
    if (value !== null && value !== undefined) return value;
    await sleep(10);
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** A chromium profile that holds the stored sign-in: one start on a picture of the page's
 * origin (so nothing of the page is cached), storage written, then closed. */
async function chromiumTemplate(origin, session) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-bench-chromium-template-'));
  const window = AppWindow.start(`${origin}/icons/32x32.png`, profile);
  try {
    await poll(() => window.evaluate(`(() => { localStorage.setItem('qelm.session', ${JSON.stringify(session)}); localStorage.setItem('qelm.locale', 'en'); return true; })()`), 'the template page');
  } finally {
    await window.close();
  }
  fs.rmSync(path.join(profile, 'DevToolsActivePort'), { force: true });
  return {
    copy() {
      const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-bench-chromium-'));
      fs.cpSync(profile, copy, { recursive: true });
      return copy;
    },
    remove: () => fs.rmSync(profile, { recursive: true, force: true }),
  };
}

/** One start of a shell: until the lobby is interactive, then the chat lines, then memory. */
async function measure(open, marker) {
  const { window, pid, cleanup } = await open();
  try {
    const t0 = startedAtMs(pid);
    const probe = await poll(() => window.evaluate(lobbyProbe(roomCount)), 'an interactive lobby');
    await sayInLobby(chatCount);
    // The lines the page holds once they have arrived (the browser layout joins no lobby
    // chat, so chromium's page holds none).
    const deadline = Date.now() + 10000;
    const chatLines = await poll(async () => {
      const lines = await window.evaluate(lobbyChatLines);
      return lines >= chatCount || Date.now() > deadline ? lines : null;
    }, 'the chat lines');
    await sleep(settleMs);
    // The heaps grow and are collected while the page idles: the sample of median PSS out of
    // several over a few seconds.
    const samples = [];
    for (let i = 0; i < memorySamples; i++) {
      samples.push(treeMemory(treeOf(pid, marker?.())));
      await sleep(sampleGapMs);
    }
    const memory = samples.sort((a, b) => a.pssMiB - b.pssMiB)[samples.length >> 1];
    return { shownMs: probe.shownAt - t0, interactiveMs: probe.interactiveAt - t0, late: probe.late,
             rows: probe.rows, chatLines, ...memory, pssSamples: samples.map((sample) => Math.round(sample.pssMiB)) };
  } finally {
    await window.close().catch(() => window.kill?.());
    cleanup();
  }
}

const service = await startService();
const server = await startServer({ root: dist });
const results = { ours: [], chromium: [] };
let ourTemplate;
let theirTemplate;
try {
  const session = await signUp('bench_commander');
  ourTemplate = await signedInTemplate(launcher, session);
  await seedRooms(roomCount, ourTemplate.build);
  theirTemplate = await chromiumTemplate(server.url, session);

  const ours = () => measure(async () => {
    const home = ourTemplate.copy('qelm-bench-ours-');
    const window = await LauncherWindow.start(launcher, home.env);
    return { window, pid: window.pid, cleanup: home.remove };
  });
  let profile = '';
  const chromium = () => measure(async () => {
    profile = theirTemplate.copy();
    const window = AppWindow.start(`${server.url}/login`, profile);
    return { window, pid: window.pid, cleanup: () => fs.rmSync(profile, { recursive: true, force: true }) };
  }, () => profile);

  // One start of each warms the file cache; then the runs alternate.
  await ours();
  await chromium();
  for (let i = 0; i < runs; i++) {
    results.ours.push(await ours());
    results.chromium.push(await chromium());
  }
} finally {
  ourTemplate?.remove();
  theirTemplate?.remove();
  await server.close();
  await service.stop();
}

const fmt = (value, digits = 0) => value.toFixed(digits).padStart(10);
// A goal is a largest ratio of ours to chromium's; rows without one are for reference.
const row = (label, key, digits, goal, ratioGoal) => {
  const a = median(results.ours.map((r) => r[key]));
  const b = median(results.chromium.map((r) => r[key]));
  const pairs = median(results.ours.map((r, i) => r[key] / results.chromium[i][key]));
  const verdict = ratioGoal === undefined ? '' : a / b <= ratioGoal ? ' met' : ' missed';
  console.log(`${label.padEnd(32)}${fmt(a, digits)}${fmt(b, digits)}${fmt(a / b, 2)}${fmt(pairs, 2)}   ${goal}${verdict}`);
};
const [first] = results.ours;
const [theirs] = results.chromium;
console.log(`runs: ${runs} each, alternating (medians); load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
console.log(`rooms ${first.rows} / ${theirs.rows}; lobby chat lines held ${first.chatLines} / ${theirs.chatLines}; processes ${first.processes} / ${theirs.processes} (ours / chromium)`);
console.log(`${''.padEnd(32)}${'ours'.padStart(10)}${'chromium'.padStart(10)}${'ratio'.padStart(10)}${'pairs'.padStart(10)}   goal`);
row('whole-tree PSS (MiB)', 'pssMiB', 1, 'ours <= 0.5 x chromium', 0.5);
row('whole-tree USS (MiB)', 'ussMiB', 1, '(for reference: private pages only)');
row('whole-tree RSS (MiB)', 'rssMiB', 1, '(for reference)');
row('start to 500 rooms shown (ms)', 'shownMs', 0, '(for reference)');
row('start to interactive lobby (ms)', 'interactiveMs', 0, 'ours <= chromium', 1);
// Where the memory is, in the run with the median PSS.
for (const [name, list] of Object.entries(results)) {
  const middle = [...list].sort((a, b) => a.pssMiB - b.pssMiB)[list.length >> 1];
  console.log(`${name} PSS by process (MiB): ${middle.parts.map((p) => `${p.name} ${p.pssMiB.toFixed(1)}`).join(', ')}`);
}
const late = [...results.ours, ...results.chromium].filter((r) => r.late).length;
if (late) console.log(`warning: ${late} runs had the table before the probe was in place; their start times are too long`);
console.log(`raw ${JSON.stringify(results)}`);
