// The lobby under a crowd in the launcher's real window (tests/window/crowd.mjs): 500 rooms
// whose list stream changes 100 times a second for a minute, 200 friends changing presence 20
// times a second, 1,000 direct messages and 300 lobby chat lines, while keys are typed into the
// room search through the X server. Each run starts a fresh service and launcher and gives:
//   key answered     from a key event to the end of the frame that drew the table for it
//                    (p50, p95, max), during the crowd and, for reference, with the 500 rooms
//                    in place but still
//   key painted      from the key event until that frame was painted (p95)
//   main thread lag  how late a 50 ms timer runs during the crowd (p95)
//   memory           PSS (and USS) of the launcher's process tree on the lobby before the rooms
//                    came and 15 s after the crowd left (the median of 5 samples 0.5 s apart each)
// and prints the medians over the runs against the goals. With QELM_CROWD_BASELINE naming
// another launcher build, runs alternate between the two and both columns are printed (a paired
// comparison on the same machine load).
//
// Usage: node bench.mjs <qelm80z-launcher (test hooks, local-service web UI)> <its dist folder> [runs]
// Needs a display with a window manager, a session bus, xdotool and 127.0.0.1:7350 free (see run.sh).
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { crowdDone, endCrowd, moveCrowd, openCrowdLobby, seatRooms, takeProbe, typeUntil } from '../../tests/window/crowd.mjs';
import { percentile } from '../../tests/window/crowd-probe.mjs';
import { median, treeMemory, treeOf } from '../lib/process-tree.mjs';

const launcher = path.resolve(process.argv[2] ?? 'build-bench/qelm80z-launcher');
const runs = Number(process.argv[4] ?? 5);
const baseline = process.env.QELM_CROWD_BASELINE ? path.resolve(process.env.QELM_CROWD_BASELINE) : null;
const crowdSeconds = 60;
const settleMs = 15000;
// The goals.
const answeredGoalMs = 100;
// Memory after the crowd may exceed the start by this share or by this many MiB, whichever is
// larger: the web process gives back what the crowd made it allocate only lazily (its JavaScript
// heap, the allocator's free pages), but a leak of the minute's rooms, rows, lines or toasts
// (tens of thousands of objects and nodes) goes far beyond it.
const memoryShare = 0.25;
const memoryMiB = 40;

// PSS and USS of the process tree: the median of `samples` readings 0.5 s apart. PSS shares the
// libraries' pages with other programs that map them (other WebKit windows on the machine lower
// it), USS counts only the tree's own pages.
async function memoryOf(pid, samples = 5) {
  const readings = [];
  for (let i = 0; i < samples; i++) {
    readings.push(treeMemory(treeOf(pid)));
    await sleep(500);
  }
  return { pss: median(readings.map((r) => r.pssMiB)), uss: median(readings.map((r) => r.ussMiB)) };
}

async function oneRun(binary) {
  const lobby = await openCrowdLobby('qelm-bench-crowd-', { launcher: binary });
  const { driver } = lobby;
  try {
    await sleep(5000);
    const start = await memoryOf(lobby.pid);
    await seatRooms(driver, lobby.build);
    await sleep(1000);
    await takeProbe(driver);
    await typeUntil(Date.now() + 5000);
    await sleep(500);
    const still = await takeProbe(driver);

    const began = Date.now();
    await moveCrowd(crowdSeconds);
    const sent = await typeUntil(began + crowdSeconds * 1000 - 2000);
    await crowdDone(driver);
    await sleep(1000);
    const { keys, lags } = await takeProbe(driver);
    await endCrowd(driver);
    await sleep(settleMs);
    const end = await memoryOf(lobby.pid);
    const answered = keys.map((key) => key.answered);
    return {
      sent,
      keys: keys.length,
      p50: percentile(answered, 50),
      p95: percentile(answered, 95),
      max: Math.max(...answered),
      stillP95: percentile(still.keys.map((key) => key.answered), 95),
      paintedP95: percentile(keys.map((key) => key.painted), 95),
      lagP95: percentile(lags, 95),
      startMiB: start.pss,
      endMiB: end.pss,
      startUssMiB: start.uss,
      endUssMiB: end.uss,
      growth: (end.pss - start.pss) / start.pss,
      allowedMiB: start.pss + Math.max(start.pss * memoryShare, memoryMiB),
    };
  } finally {
    await lobby.close();
  }
}

const builds = baseline ? [['baseline', baseline], ['this build', launcher]] : [['this build', launcher]];
const results = new Map(builds.map(([name]) => [name, []]));
const loads = [];
for (let i = 0; i < runs; i++) {
  for (const [name, binary] of builds) {
    loads.push(os.loadavg()[0]);
    const result = await oneRun(binary);
    results.get(name).push(result);
    console.log(`run ${i + 1} ${name}: keys ${result.keys}/${result.sent}, answered p50 ${result.p50.toFixed(0)} p95 ${result.p95.toFixed(0)} max ${result.max.toFixed(0)} ms `
      + `(still p95 ${result.stillP95.toFixed(0)} ms), painted p95 ${result.paintedP95.toFixed(0)} ms, lag p95 ${result.lagP95.toFixed(0)} ms, `
      + `memory ${result.startMiB.toFixed(0)} -> ${result.endMiB.toFixed(0)} MiB PSS (${(result.growth * 100).toFixed(1)} %), `
      + `${result.startUssMiB.toFixed(0)} -> ${result.endUssMiB.toFixed(0)} MiB USS, load ${os.loadavg()[0].toFixed(1)}`);
  }
}

const figure = (name, key) => median(results.get(name).map((result) => result[key]));
const column = (key, format) => builds.map(([name]) => format(figure(name, key)).padStart(14)).join('');
const ms = (value) => `${value.toFixed(0)} ms`;
const mib = (value) => `${value.toFixed(1)} MiB`;
console.log(`\nmedians of ${runs} runs${' '.repeat(18)}${builds.map(([name]) => name.padStart(14)).join('')}`);
console.log(`key answered p95 during the crowd ${column('p95', ms)}   goal <= ${answeredGoalMs} ms`);
console.log(`key answered p50                  ${column('p50', ms)}`);
console.log(`key answered max                  ${column('max', ms)}`);
console.log(`key answered p95, rooms still     ${column('stillP95', ms)}`);
console.log(`key painted p95                   ${column('paintedP95', ms)}`);
console.log(`main thread lag p95               ${column('lagP95', ms)}`);
console.log(`memory before the crowd (PSS)     ${column('startMiB', mib)}`);
console.log(`memory 15 s after it left (PSS)   ${column('endMiB', mib)}   goal <= the start + ${memoryShare * 100} % or + ${memoryMiB} MiB`);
console.log(`memory growth (PSS)               ${column('growth', (v) => `${(v * 100).toFixed(1)} %`)}`);
console.log(`memory before the crowd (USS)     ${column('startUssMiB', mib)}`);
console.log(`memory 15 s after it left (USS)   ${column('endUssMiB', mib)}`);
for (const [name] of builds) {
  const p95 = figure(name, 'p95');
  const end = figure(name, 'endMiB');
  const allowed = figure(name, 'allowedMiB');
  console.log(`${name}: key answered p95 ${p95 <= answeredGoalMs ? 'meets' : 'misses'} its goal; memory after the crowd `
    + `${end <= allowed ? 'meets' : 'misses'} its goal (${mib(end)} of at most ${mib(allowed)})`);
}
console.log(`load average at the runs' starts: median ${median(loads).toFixed(1)} (${Math.min(...loads).toFixed(1)}-${Math.max(...loads).toFixed(1)}) on ${os.cpus().length} cores`);
