// A `qelm_status` answer while the engine floods its output: the launcher's window is started
// with the stand-in engine configured, the page subscribes to the run's events as a run of the
// page does, spawns an engine that prints `floodBytes` of short lines and exits, and asks
// `qelm_status` again and again until the run's exit arrives. Measured on the page's clock:
// every answer's time, how late a 50 ms timer of the page fires, and the run from the spawn to
// its exit event; the lines that reached the page are counted.
import fs from 'node:fs';
import path from 'node:path';
import { pageRuns } from './pageRuns.mjs';

export const floodBytes = 20 * 1000 * 1000;
export const floodLineBytes = 100;

const floodScript = `
const done = arguments[arguments.length - 1];
const spawnIni = arguments[0];
(async () => {
  const bridge = window.__QELM__;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  let lines = 0;
  let exitCode = null;
  let exited;
  const exit = new Promise((resolve) => (exited = resolve));
  const dropStatus = await bridge.listen('qelm://status', () => { lines++; });
  const dropExit = await bridge.listen('qelm://exit', (e) => { exitCode = e.payload; exited(); });
  let timerLateMs = 0;
  let timing = true;
  const timer = (async () => {
    while (timing) {
      const at = performance.now();
      await sleep(50);
      timerLateMs = Math.max(timerLateMs, performance.now() - at - 50);
    }
  })();
  const started = performance.now();
  await bridge.invoke('qelm_spawn', { spawnIni, scenario: 'flood.map', mapSha256: '', gameId: '' });
  const answers = [];
  while (exitCode === null) {
    const at = performance.now();
    await bridge.invoke('qelm_status', {});
    answers.push(performance.now() - at);
    await Promise.race([sleep(20), exit]);
  }
  const runMs = performance.now() - started;
  timing = false;
  await timer;
  dropStatus();
  dropExit();
  answers.sort((a, b) => a - b);
  done({ slowestMs: answers[answers.length - 1], medianMs: answers[answers.length >> 1], answers: answers.length,
         timerLateMs, runMs, lines, exitCode });
})().catch((e) => done({ error: String(e) }));`;

/** Runs the flood `runs` times in one window; answers each run's figures. */
export async function floodRuns(launcher, engine, home, runs) {
  const retail = path.join(home.home, 'ra2');
  fs.mkdirSync(retail, { recursive: true });
  fs.writeFileSync(path.join(retail, 'ra2md.mix'), 'stand-in archive');
  const config = path.join(home.env.XDG_CONFIG_HOME, 'com.qelm80z.launcher');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'launcher.json'), JSON.stringify({ executable: engine, retail }));
  const spawnIni = `[QelmSim]\nReplay=no\nFloodBytes=${floodBytes}\nFloodLineBytes=${floodLineBytes}\n`;
  const expected = floodBytes / floodLineBytes;
  return pageRuns(launcher, home.env, {
    script: floodScript, argsOf: () => [spawnIni], runs, timeoutMs: 300000,
    failure: (result) =>
      result.error || result.exitCode !== 0 || result.lines < expected
        ? `flood run failed (${expected} lines expected): ${JSON.stringify(result)}`
        : '',
  });
}
