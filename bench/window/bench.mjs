// The launcher's window against the bare webview floor, side by side:
//   start to ready      process start to qelm_page_ready (floor: to its first module script)
//   PSS                 summed PSS of the whole process tree on /login, idle
//   small round trip    one small command through the bridge (in the page;
//                       the mean of 300 calls in a row, as the page's clock is coarse)
//   8 MiB each way      a byte array to the native side as an argument (qelm_install_map),
//                       and back as a result (qelm_read_map)
//   flood answer        the slowest qelm_status answer while the engine prints 20 MB of short
//                       lines (flood.mjs); the floor's small round trip beside it
//   idle CPU            the whole tree's share of one core over 60 s on /login, ours and the
//                       floor's started side by side and measured over the same 60 s (idle.mjs)
// Prints medians over several runs and our figures as ratios to the floor's.
//
// Usage: node bench.mjs <launcher-bench binary> <webview-floor binary> [runs] [stand-in engine]
// (the engine defaults to qelm80z two folders above the bench binary, where the build puts it;
// QELM_BENCH_IDLE_MS shortens the idle window for a quick look).
// Needs a display and a session bus (see run.sh).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { floodBytes, floodLineBytes, floodRuns } from './flood.mjs';
import { pageRuns } from './pageRuns.mjs';
import { idleCpuPercent } from './idle.mjs';

const [launcher, floor] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const runs = Number(process.argv[4] ?? 5);
const engine = path.resolve(process.argv[5] ?? path.join(path.dirname(launcher), '..', '..', 'qelm80z'));
const settleMs = 2000;
const idleMs = Number(process.env.QELM_BENCH_IDLE_MS ?? 60000);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function freshHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-bench-'));
  return {
    home,
    env: { XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
           XDG_CACHE_HOME: path.join(home, 'cache'), FLOOR_DATA: path.join(home, 'floor') },
  };
}

function removeHome(home) {
  try {
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch { /* a helper process may still write its cache; the folder is under /tmp */ }
}

function descendants(root) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
    } catch { /* gone */ }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++)
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  return tree;
}

function pssKiB(pid) {
  try {
    const match = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// Starts a program in a fresh home and waits for its ready line.
async function startProgram(binary, readyPattern, extraEnv) {
  const { home, env } = freshHome();
  const t0 = BigInt(Date.now()) * 1000000n;
  const child = spawn(binary, [], {
    env: { ...process.env, ...env, ...extraEnv, QELM_BENCH_T0_NS: String(t0), FLOOR_T0_NS: String(t0) },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let output = '';
  const ready = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${binary}: no ready line`)), 30000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = output.match(readyPattern);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.once('exit', (code) => reject(new Error(`${binary} exited with ${code}`)));
  });
  return { child, home, ready };
}

async function stopProgram({ child, home }) {
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
  await sleep(300);
  removeHome(home);
}

// Starts a program, waits for its ready line, measures the tree's PSS after
// it has settled, then ends it.
async function startRun(binary, readyPattern, extraEnv) {
  const program = await startProgram(binary, readyPattern, extraEnv);
  await sleep(settleMs);
  const tree = descendants(program.child.pid);
  const pss = tree.reduce((sum, pid) => sum + pssKiB(pid), 0) / 1024;
  await stopProgram(program);
  return { ready: program.ready, pss, processes: tree.length };
}

// Ours and the floor on their first page, measured over the same window once both settled.
async function idleRun() {
  const ours = await startProgram(launcher, /bench ready_ms=([\d.]+)/, {});
  const theirs = await startProgram(floor, /floor ready_ms=([\d.]+)/, {});
  try {
    await sleep(settleMs);
    const [oursCpu, floorCpu] = await idleCpuPercent([descendants(ours.child.pid), descendants(theirs.child.pid)], idleMs);
    return { ours: oursCpu, floor: floorCpu };
  } finally {
    await stopProgram(ours);
    await stopProgram(theirs);
  }
}

// The bridge measured inside the page, through the real __QELM__ bridge.
const pageBench = `
const done = arguments[arguments.length - 1];
const run = arguments[0];
(async () => {
  const bridge = window.__QELM__;
  // The page's clock is coarse (whole milliseconds), so a small call is
  // timed as the mean of 300 calls in a row.
  let a = performance.now();
  for (let i = 0; i < 300; i++) await bridge.invoke('qelm_page_ready', {});
  const small = (performance.now() - a) / 300;
  // 8 MiB each way through the map store: an argument of qelm_install_map,
  // then the result of qelm_read_map.
  const size = 8 * 1024 * 1024;
  const bytes = Array.from({ length: size }, (_, i) => (i * 7 + run) & 255);
  const digest = await crypto.subtle.digest('SHA-256', new Uint8Array(bytes));
  const sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
  a = performance.now();
  const installed = await bridge.invoke('qelm_install_map', { sha256, bytes });
  const toNative = performance.now() - a;
  a = performance.now();
  const back = await bridge.invoke('qelm_read_map', { sha256 });
  const toPage = performance.now() - a;
  const plain = Array.isArray(back) && back.length === size && back[size - 1] === bytes[size - 1];
  // The same through the page's own path: a Uint8Array out, a Uint8Array back.
  const typed = new Uint8Array(size).map((_, i) => (i * 5 + run) & 255);
  const typedDigest = await crypto.subtle.digest('SHA-256', typed);
  const typedSha = Array.from(new Uint8Array(typedDigest), (b) => b.toString(16).padStart(2, '0')).join('');
  a = performance.now();
  const typedInstalled = await bridge.invoke('qelm_install_map', { sha256: typedSha, bytes: typed });
  const typedToNative = performance.now() - a;
  a = performance.now();
  const typedBack = await bridge.invoke('qelm_read_map', { sha256: typedSha }, { bytes: 'typed' });
  const typedToPage = performance.now() - a;
  const typedOk = typedBack instanceof Uint8Array && typedBack.length === size && typedBack[size - 1] === typed[size - 1];
  done({ small, toNative, toPage, typedToNative, typedToPage, ok: installed === null && plain && typedInstalled === null && typedOk });
})().catch((e) => done({ error: String(e) }));`;

async function bridgeRuns() {
  const { home, env } = freshHome();
  try {
    return await pageRuns(launcher, env, {
      script: pageBench, argsOf: (i) => [i], runs, timeoutMs: 120000,
      failure: (result) => (result.error || !result.ok ? `bridge run failed: ${JSON.stringify(result)}` : ''),
    });
  } finally {
    removeHome(home);
  }
}

async function floorBridge() {
  const { home, env } = freshHome();
  const child = spawn(floor, [], { env: { ...process.env, ...env, FLOOR_URL: 'app://localhost/?bench' },
                                   stdio: ['ignore', 'pipe', 'ignore'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  await new Promise((resolve) => child.once('exit', resolve));
  removeHome(home);
  const match = output.match(/floor report (\{.*\})/);
  return match ? JSON.parse(match[1]) : null;
}

const fmt = (value, digits = 1) => (value === undefined || value === null ? 'n/a' : value.toFixed(digits));

// Warm the session bus and the file cache once for each program.
await startRun(launcher, /bench ready_ms=([\d.]+)/, {});
await startRun(floor, /floor ready_ms=([\d.]+)/, {});
const ours = [];
const theirs = [];
for (let i = 0; i < runs; i++) {
  ours.push(await startRun(launcher, /bench ready_ms=([\d.]+)/, {}));
  theirs.push(await startRun(floor, /floor ready_ms=([\d.]+)/, {}));
}
const bridge = await bridgeRuns();
const floorReport = await floorBridge();
const floodHome = freshHome();
let flood;
try {
  flood = await floodRuns(launcher, engine, floodHome, runs);
} finally {
  removeHome(floodHome.home);
}
const idle = [];
for (let i = 0; i < runs; i++) idle.push(await idleRun());

const figures = {
  readyMs: median(ours.map((r) => r.ready)),
  floorReadyMs: median(theirs.map((r) => r.ready)),
  pssMiB: median(ours.map((r) => r.pss)),
  floorPssMiB: median(theirs.map((r) => r.pss)),
  smallMs: median(bridge.map((r) => r.small)),
  toNativeMs: median(bridge.map((r) => r.toNative)),
  toPageMs: median(bridge.map((r) => r.toPage)),
  typedToNativeMs: median(bridge.map((r) => r.typedToNative)),
  typedToPageMs: median(bridge.map((r) => r.typedToPage)),
  floodSlowestMs: median(flood.map((r) => r.slowestMs)),
  floodMedianMs: median(flood.map((r) => r.medianMs)),
  floodTimerLateMs: median(flood.map((r) => r.timerLateMs)),
  floodRunMs: median(flood.map((r) => r.runMs)),
  idleCpu: median(idle.map((r) => r.ours)),
  floorIdleCpu: median(idle.map((r) => r.floor)),
};
console.log(`runs: ${runs} (medians); processes in the tree: ours ${ours[0].processes}, floor ${theirs[0].processes}; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`);
// The runs alternate ours and the floor's; the ratio of each pair is less
// disturbed by a busy machine than the ratio of two medians.
const pairRatio = median(ours.map((r, i) => r.ready / theirs[i].ready));
console.log(`start to ready      ${fmt(figures.readyMs)} ms   floor ${fmt(figures.floorReadyMs)} ms   ratio ${fmt(figures.readyMs / figures.floorReadyMs, 2)}, median of pair ratios ${fmt(pairRatio, 2)} (target <= 1.1)`);
console.log(`PSS on /login       ${fmt(figures.pssMiB)} MiB  floor ${fmt(figures.floorPssMiB)} MiB  ratio ${fmt(figures.pssMiB / figures.floorPssMiB, 2)} (target <= 1.0)`);
console.log(`small round trip    ${fmt(figures.smallMs, 3)} ms   floor ${fmt(floorReport?.small_ms_median, 3)} ms   (target <= 1 ms)`);
console.log(`8 MiB page->native  ${fmt(figures.toNativeMs)} ms   floor ${fmt(floorReport?.bytes8m_to_native_ms)} ms   (plain arrays of numbers)`);
console.log(`8 MiB native->page  ${fmt(figures.toPageMs)} ms   floor ${fmt(floorReport?.bytes8m_to_page_ms)} ms   (plain arrays of numbers)`);
console.log(`8 MiB typed, page->native  ${fmt(figures.typedToNativeMs)} ms   native->page ${fmt(figures.typedToPageMs)} ms   (Uint8Array both ways, as the page sends and asks for bytes; target < 200 ms each)`);
console.log(`flood answer        ${fmt(figures.floodSlowestMs)} ms slowest, ${fmt(figures.floodMedianMs)} ms median   floor small round trip ${fmt(floorReport?.small_ms_median, 3)} ms   (target < 100 ms; ${floodBytes / 1e6} MB in lines of ${floodLineBytes} bytes)`);
console.log(`  during the flood  a 50 ms timer ${fmt(figures.floodTimerLateMs)} ms late at worst; spawn to exit ${fmt(figures.floodRunMs)} ms`);
console.log(`idle CPU on /login  ${fmt(figures.idleCpu, 2)} %   floor ${fmt(figures.floorIdleCpu, 2)} %   ratio ${fmt(figures.idleCpu / figures.floorIdleCpu, 2)} (target <= 1.5; of one core over ${idleMs / 1000} s, side by side)`);
console.log(`raw ${JSON.stringify({ ours, theirs, bridge, floorReport, flood, idle })}`);
