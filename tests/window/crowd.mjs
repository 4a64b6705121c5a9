// A crowd around the launcher's real window, shared by the crowd window test and the crowd bench:
// the stand-in service with a signed-in user on the lobby, 200 friends, then 500 rooms whose list
// stream changes 100 times a second, friends changing presence, 1,000 direct messages and a busy
// lobby chat, and keys typed into the room search through the X server meanwhile.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { collectProbe, installProbe } from './crowd-probe.mjs';
import { processBelow, windowsOf, x } from './desktop.mjs';
import { control, launcherPath, makeProfile, openWindow, pageOf, register, signInThroughForm, startService, stopService } from './stack.mjs';

const run = promisify(execFile);

/** The crowd: its size, and the rates at which it moves. */
export const crowd = {
  rooms: 500,
  updatesPerSecond: 100,
  friends: 200,
  presencePerSecond: 20,
  messages: 1000,
  chatLines: 300,
};

export const searchField = '.room-tools .room-search input';
export const tableBody = '.room-table tbody';
const catalogue = [['Snow Pass', 2], ['Harbor Siege', 4], ['Desert Storm', 6], ['Urban Rush', 8]];

/** What the page itself can tell: its stores' sizes and its DOM. */
export const pageState = (driver) => driver.execute(`
  const stores = document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s;
  const lobby = stores.get('lobby');
  const social = stores.get('social');
  const toast = stores.get('toast');
  const directs = Object.values(social?.directs ?? {});
  return {
    rooms: lobby?.rooms?.length ?? -1,
    rows: document.querySelectorAll(arguments[0] + ' tr[data-room]').length,
    lobbyChat: lobby?.chat?.length ?? -1,
    toasts: toast?.toasts?.length ?? -1,
    conversations: directs.length,
    directLines: directs.reduce((n, chat) => n + chat.lines.length, 0),
    unread: social?.unreadTotal ?? -1,
    friends: social?.friends?.length ?? -1,
    online: Object.values(social?.presence ?? {}).filter((state) => state !== 'offline').length,
    domNodes: document.getElementsByTagName('*').length,
  };`, [tableBody]);

export const pressKey = (key) => run('xdotool', ['key', '--clearmodifiers', key]);

/**
 * Types into the focused search field until `until` (ms since 1970) has passed: a word letter by
 * letter, then as many backspaces, with a pause between keys as a quick typist has. Stops only
 * after a whole word was erased, so the field ends empty. Answers the number of keys sent.
 */
export async function typeUntil(until, gapMs = 220) {
  const word = ['r', 'u', 's', 'h'];
  let sent = 0;
  do {
    for (const key of [...word, ...word.map(() => 'BackSpace')]) {
      await pressKey(key);
      sent++;
      await sleep(gapMs);
    }
  } while (Date.now() < until);
  return sent;
}

/**
 * The service, a user "Commander" with the friends made earlier, and the launcher's window signed
 * in on the lobby in English, with the keyboard on the room search and the key probe in place.
 * `check` makes the probe also note whether each answered key left the table filtered right.
 */
export async function openCrowdLobby(prefix, { launcher = launcherPath(), check = false } = {}) {
  const service = await startService([], { stoppable: true });
  const profile = makeProfile(prefix, { retail: true });
  let driver;
  const close = async () => {
    await driver?.stop();
    await stopService(service);
    profile.remove();
  };
  try {
    driver = await openWindow(profile, launcher);
    await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
    const build = (await driver.invoke('qelm_build_identity')).ok;
    const me = await register('commander@example.com', 'Commander');
    for (const [name, players] of catalogue) await control('POST', '/maps', { name, players, official: true });
    await control('POST', '/crowd/friends', { user: me.id, count: crowd.friends });

    await driver.execute('window.beforeReload = true; localStorage.setItem("qelm.locale", "en"); location.reload()');
    await driver.waitFor(() => driver.execute('return !window.beforeReload && !!document.querySelector("#auth-account")'), 'the sign-in form', 15000);
    await signInThroughForm(driver, 'Commander');
    await driver.waitFor(async () => (await pageState(driver)).friends === crowd.friends, 'the friends list', 15000);
    const page = pageOf(driver);
    await driver.waitFor(() => page.exists(searchField), 'the room search');

    const pid = processBelow(driver.child.pid, launcher);
    const win = windowsOf(pid, 'QELM80Z').find((id) => /IsViewable/.test(x('xwininfo', '-id', id)));
    if (!win) throw new Error('no launcher window');
    await run('xdotool', ['windowactivate', '--sync', win]);
    await driver.execute('document.querySelector(arguments[0]).focus()', [searchField]);
    await driver.execute(installProbe, [searchField, tableBody, check]);
    return { driver, page, me, build, pid, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/** Takes what the probe gathered since the last time. */
export const takeProbe = (driver) => driver.execute(collectProbe);

/** The crowd arrives: its rooms, shown in the lobby's list. */
export async function seatRooms(driver, build) {
  await control('POST', '/crowd/rooms', { count: crowd.rooms, build });
  await driver.waitFor(async () => (await pageState(driver)).rooms === crowd.rooms, `${crowd.rooms} rooms in the list`, 30000);
}

/** The crowd moves for `seconds`: the room stream, presence, direct messages and lobby chat. */
export async function moveCrowd(seconds) {
  const spread = Math.max(1, seconds - 2);
  await control('POST', '/crowd/presence', { rate: crowd.presencePerSecond, seconds });
  await control('POST', '/crowd/stream', { rate: crowd.updatesPerSecond, seconds });
  await control('POST', '/crowd/messages', { count: crowd.messages, rate: Math.ceil(crowd.messages / spread) });
  await control('POST', '/crowd/chat', { count: crowd.chatLines, rate: Math.ceil(crowd.chatLines / spread) });
}

/** Waits until the crowd has made every change; answers its progress. */
export async function crowdDone(driver) {
  let progress;
  await driver.waitFor(async () => {
    progress = await control('GET', '/crowd');
    return !progress.streaming && !progress.social_running;
  }, 'the crowd to finish', 20000);
  return progress;
}

/** The crowd leaves: its rooms close and its members' sockets close. */
export async function endCrowd(driver) {
  await control('POST', '/crowd/end');
  await driver.waitFor(async () => (await pageState(driver)).rooms === 0, 'the rooms to close', 15000);
}
