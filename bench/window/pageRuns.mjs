// A page script run again and again in one launcher window under WebDriver, once the window's
// bridge is up: the bridge figures and the flood answer are measured this way.
import { Driver } from '../../tests/window/webdriver.mjs';

/**
 * Opens the launcher with `env`, runs `script` `runs` times with `argsOf(i)` as its arguments
 * (each given `timeoutMs`), and answers each run's result; `failure(result)` names a failed run,
 * which ends the runs. The window is closed before this answers.
 */
export async function pageRuns(launcher, env, { script, argsOf, runs, timeoutMs, failure }) {
  const driver = await Driver.start({ ...process.env, ...env });
  const results = [];
  try {
    await driver.newSession(launcher, ['--automation']);
    await driver.call('POST', '/timeouts', { script: 300000 });
    await driver.waitFor(async () => driver.execute('return typeof window.__QELM__ === "object"'), 'the bridge');
    for (let i = 0; i < runs; i++) {
      const result = await driver.call('POST', '/execute/async', { script, args: argsOf(i) }, timeoutMs);
      const failed = failure(result);
      if (failed) throw new Error(failed);
      results.push(result);
    }
  } finally {
    await driver.stop();
  }
  return results;
}
