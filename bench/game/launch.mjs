// Time from a launch in the page to the run's "running" phase, with the stand-in engine beside
// the launcher: a campaign mission (spawn files, the engine's start, the run protocol's
// subscriptions) measured in the page's own clock, median over several runs.
//
// Usage: node launch.mjs <qelm80z-launcher with the stand-in engine beside it> [runs]
// Needs a display and a session bus (see run.sh).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Driver } from '../../tests/window/webdriver.mjs';

const launcher = path.resolve(process.argv[2] ?? 'build-client/qelm80z-launcher');
const runs = Number(process.argv[3] ?? 9);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-bench-launch-'));
const retail = path.join(home, 'ra2');
fs.mkdirSync(retail);
fs.writeFileSync(path.join(retail, 'ra2md.mix'), 'stand-in archive');
const config = path.join(home, 'config', 'com.qelm80z.launcher');
fs.mkdirSync(config, { recursive: true });
fs.writeFileSync(path.join(config, 'launcher.json'), JSON.stringify({ retail }));
const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
              XDG_CACHE_HOME: path.join(home, 'cache') };

const store = `const game = document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('game');`;
const driver = await Driver.start(env);
try {
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(() => driver.execute(`${store} return game.resources.ready === true;`), 'the engine ready', 30000);
  const times = [];
  for (let i = 0; i < runs; i++) {
    await driver.waitFor(() => driver.execute(`${store} return game.phase === 'idle';`), 'an idle store', 20000);
    const ms = await driver.executeAsync(
      `${store}
       const done = arguments[arguments.length - 1];
       const campaign = { id: 'bench', name: 'Bench', description: '', debug_only: false, missions: [{ scenario: 'bench.map', name: '' }] };
       const start = performance.now();
       const stop = game.$subscribe(() => {
         if (game.phase === 'running') { stop(); done(performance.now() - start); }
       });
       void game.launchCampaign({ campaign, mission: 0, difficulty: 1, speed: 1 });`);
    times.push(ms);
    // The run ends at once; the desktop runtime returns the store to idle 1.5 s after it finished.
  }
  console.log(`launch to running (campaign, stand-in engine): median ${median(times).toFixed(1)} ms over ${runs} runs ` +
    `(min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)}); load average ${os.loadavg()[0].toFixed(2)}`);
} finally {
  await driver.stop();
  fs.rmSync(home, { recursive: true, force: true });
}
