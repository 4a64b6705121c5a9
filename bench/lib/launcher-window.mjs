// The launcher's real window for benchmarks: its test build started by WebKitWebDriver
// (`--automation`) with its own data folders and a retail folder set, as a user's launcher
// that is ready to play (the stand-in engine stands beside the build), and a data folder
// that holds a stored sign-in, made once and copied for each start.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Driver } from '../../tests/window/webdriver.mjs';
import { findDescendant } from './process-tree.mjs';

const appId = 'com.qelm80z.launcher';

export function launcherHome(prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  const retail = path.join(home, 'ra2');
  fs.mkdirSync(retail);
  fs.writeFileSync(path.join(retail, 'ra2md.mix'), 'stand-in archive');
  fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, appId), { recursive: true });
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, appId, 'launcher.json'), JSON.stringify({ retail }));
  return { home, env, remove: () => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }) };
}

export class LauncherWindow {
  /** Starts the launcher; resolves once WebDriver has its session. */
  static async start(binary, env) {
    const driver = await Driver.start(env);
    try {
      await driver.newSession(binary, ['--automation']);
    } catch (error) {
      await driver.stop();
      throw error;
    }
    return new LauncherWindow(driver, findDescendant(driver.child.pid, binary));
  }

  constructor(driver, pid) {
    this.driver = driver;
    this.pid = pid;
  }

  evaluate(expression) { return this.driver.execute(`return ${expression};`); }

  /** Ends the session, which closes the window and ends the launcher. */
  async close() {
    await this.driver.stop();
    for (let i = 0; i < 100 && this.pid && fs.existsSync(`/proc/${this.pid}`); i++) await new Promise((r) => setTimeout(r, 50));
  }
}

/** Writes the stored sign-in (and English texts) into the page's storage. */
export function storeSignIn(window, session) {
  return window.driver.execute(`localStorage.setItem('qelm.session', arguments[0]); localStorage.setItem('qelm.locale', 'en');`, [session]);
}

/**
 * A data folder whose webview storage holds the stored sign-in `session` (and English
 * texts): the launcher is started once, the page's storage written, the launcher closed,
 * and the webview's caches removed, so later starts load the page cold as a user's would.
 * Answers the launcher's build identity and a function that copies the template into a new home.
 */
export async function signedInTemplate(binary, session) {
  const template = launcherHome('qelm-bench-template-');
  const window = await LauncherWindow.start(binary, template.env);
  let build;
  try {
    await window.driver.waitFor(async () => (await window.driver.url()).startsWith('app://localhost/login'), 'the window at /login');
    await storeSignIn(window, session);
    build = (await window.driver.invoke('qelm_build_identity')).ok;
  } finally {
    await window.close();
  }
  fs.rmSync(path.join(template.env.XDG_DATA_HOME, appId, 'webview', 'cache'), { recursive: true, force: true });
  fs.rmSync(template.env.XDG_CACHE_HOME, { recursive: true, force: true });
  return {
    build,
    copy(prefix) {
      const home = launcherHome(prefix);
      fs.cpSync(template.env.XDG_DATA_HOME, home.env.XDG_DATA_HOME, { recursive: true });
      return home;
    },
    remove: template.remove,
  };
}
