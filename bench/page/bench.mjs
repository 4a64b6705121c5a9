// The page itself, as the launcher serves it:
//   sizes            index.html (what /login answers), the first script and the style sheet it
//                    loads, raw and brotli-compressed as the launcher embeds them (quality 11,
//                    window 22), and the whole built UI for reference
//   navigation       in the launcher's window (its test build, signed in, a crowd of 500 rooms):
//                    from the start of a navigation to /lobby until the room table shows the
//                    500 rooms and a search typed into it has filtered the table and been
//                    painted; the page's own clock, median over the runs after one warm-up
//
// Usage: node bench.mjs <qelm80z-launcher (test hooks, local-service web UI)> <its dist folder> [runs]
// Needs a display, a session bus and 127.0.0.1:7350 free (see run.sh).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { brotliCompressSync, constants } from 'node:zlib';
import { seedRooms, signUp, startService } from '../lib/crowd-service.mjs';
import { lobbyProbe } from '../lib/lobby-probe.mjs';
import { LauncherWindow, launcherHome, storeSignIn } from '../lib/launcher-window.mjs';
import { median } from '../lib/process-tree.mjs';

const launcher = path.resolve(process.argv[2] ?? 'build-bench/qelm80z-launcher');
const dist = path.resolve(process.argv[3] ?? 'build-bench/dist-local-service');
const runs = Number(process.argv[4] ?? 9);
const roomCount = 500;

const brotli = (bytes) => brotliCompressSync(bytes, {
  params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22, [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_GENERIC },
}).length;

function allFiles(folder) {
  return fs.readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
}

function sizes() {
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  const script = html.match(/<script type="module"[^>]*src="([^"]+)"/)?.[1];
  const style = html.match(/<link rel="stylesheet"[^>]*href="([^"]+)"/)?.[1];
  const rows = [['index.html', '/index.html'], ['first script', script], ['style sheet', style]].map(([label, file]) => {
    const bytes = fs.readFileSync(path.join(dist, file));
    return { label, file, raw: bytes.length, brotli: brotli(bytes) };
  });
  const files = allFiles(dist);
  const whole = files.reduce((sum, file) => {
    const bytes = fs.readFileSync(file);
    return { raw: sum.raw + bytes.length, brotli: sum.brotli + brotli(bytes) };
  }, { raw: 0, brotli: 0 });
  return { rows, whole: { ...whole, files: files.length } };
}

async function navigationTimes() {
  const service = await startService();
  const home = launcherHome('qelm-bench-page-');
  let window;
  try {
    const session = await signUp('bench_pilot');
    window = await LauncherWindow.start(launcher, home.env);
    await window.driver.waitFor(async () => (await window.driver.url()).startsWith('app://localhost/login'), 'the window at /login');
    await storeSignIn(window, session);
    await seedRooms(roomCount, (await window.driver.invoke('qelm_build_identity')).ok);
    const results = [];
    for (let i = 0; i <= runs; i++) {
      const previous = await window.evaluate('performance.timeOrigin');
      await window.driver.execute(`location.assign('/lobby')`);
      const end = Date.now() + 60000;
      let probe = null;
      while (!probe && Date.now() < end) {
        const found = await window.evaluate(lobbyProbe(roomCount)).catch(() => null);
        if (found && found.origin !== previous) probe = found;
        else await sleep(10);
      }
      if (!probe) throw new Error('timed out waiting for an interactive lobby');
      if (i > 0) results.push(probe); // the first load warms the launcher's caches
    }
    return results;
  } finally {
    await window?.close();
    home.remove();
    await service.stop();
  }
}

const { rows, whole } = sizes();
const results = await navigationTimes();
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB (${bytes} B)`;
for (const { label, file, raw, brotli: compressed } of rows) {
  console.log(`${label.padEnd(14)} ${kib(compressed).padStart(20)} brotli  ${kib(raw).padStart(20)} raw   ${file}`);
}
console.log(`${'whole UI'.padEnd(14)} ${kib(whole.brotli).padStart(20)} brotli  ${kib(whole.raw).padStart(20)} raw   ${whole.files} files`);
const shown = results.map((r) => r.shownAt - r.origin);
const interactive = results.map((r) => r.interactiveAt - r.origin);
console.log(`navigation to 500 rooms shown       median ${median(shown).toFixed(0)} ms (min ${Math.min(...shown).toFixed(0)}, max ${Math.max(...shown).toFixed(0)})`);
console.log(`navigation to interactive lobby     median ${median(interactive).toFixed(0)} ms (min ${Math.min(...interactive).toFixed(0)}, max ${Math.max(...interactive).toFixed(0)}) over ${runs} runs`);
const late = results.filter((r) => r.late).length;
if (late) console.log(`warning: ${late} runs had the table before the probe was in place`);
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
