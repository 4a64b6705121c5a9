// The desktop around a driven window: its processes, its X window as the window manager sees it,
// the tray host and the notification server on the test's session bus.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

/** Runs an X or D-Bus tool; its output, or '' when it fails. */
export const x = (tool, ...args) => {
  try { return execFileSync(tool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }); } catch { return ''; }
};

/** Every process below `pid`. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone */ }
  }
  const out = [];
  const walk = (p) => (children.get(p) ?? []).forEach((c) => { out.push(c); walk(c); });
  walk(pid);
  return out;
}

export function commandOf(pid) {
  try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ').trim(); } catch { return ''; }
}

/** The first process below `pid` whose program is `program` (a full path or a file name). */
export function processBelow(pid, program) {
  return descendants(pid).find((p) => {
    const first = commandOf(p).split(' ')[0];
    return first === program || path.basename(first) === program;
  });
}

/** The X windows whose title contains `title` that process `pid` owns. */
export const windowsOf = (pid, title) => x('xdotool', 'search', '--name', title)
  .split('\n').filter(Boolean).filter((id) => x('xdotool', 'getwindowpid', id).trim() === String(pid));
export const mapped = (id) => /Map State: IsViewable/.test(x('xwininfo', '-id', id));
/** The X window id of the launcher `launcher` that `driver` started, once it is on screen. */
export const mainWindowOf = (driver, launcher) => driver.waitFor(
  () => windowsOf(processBelow(driver.child.pid, launcher), 'QELM80Z').find(mapped), 'the main window', 20000);
export const netState = (id) => x('xprop', '-id', id, '_NET_WM_STATE');

/**
 * A tray host on the session bus (tray_watcher.py). `menu()` answers the newest item's menu
 * labels; start it before the launcher, so that the launcher's item registers with it.
 */
export async function startTrayHost() {
  const child = spawn('/usr/bin/python3', [path.join(here, 'tray_watcher.py')], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  const registered = [];
  lines.on('line', (line) => {
    if (line.startsWith('registered ')) registered.push(line.slice('registered '.length));
    else waiting.shift()?.(line);
  });
  await new Promise((resolve, reject) => {
    waiting.push(resolve);
    child.once('exit', (code) => reject(new Error(`the tray host ended with ${code}`)));
  });
  return {
    registered,
    menu: () => new Promise((resolve) => {
      waiting.push((line) => resolve(JSON.parse(line)));
      child.stdin.write('menu\n');
    }),
    stop: () => child.kill('SIGTERM'),
  };
}

/** A fake notification server on the session bus (python3-dbusmock); `calls()` lists its Notify calls. */
export async function startNotificationServer() {
  const child = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', 'notification_daemon'], { stdio: 'ignore' });
  const calls = () => x('gdbus', 'call', '--session', '--dest', 'org.freedesktop.Notifications',
    '--object-path', '/org/freedesktop/Notifications', '--method', 'org.freedesktop.DBus.Mock.GetCalls');
  for (let tries = 0; !/\[/.test(calls()); tries++) {
    if (tries === 100) throw new Error('the fake notification server did not start');
    await sleep(100);
  }
  return { calls, stop: () => child.kill('SIGTERM') };
}
