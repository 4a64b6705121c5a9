// Step 6 of the online road, in the launcher's real window against a stand-in service of two
// nodes (127.0.0.1:7350 and 127.0.0.2:7350): the node the user is on stops answering, the page
// moves to the other node and the user stays signed in, in the lobby of the other node.
//
// Usage: node node-failover.test.mjs <path of a qelm80z-launcher built with QELM_WEB_MODE=local-service>
// Needs a display with a window manager and a session bus (xvfb-run ... dbus-run-session --
// with-window-manager.sh), and 127.0.0.1:7350 and 127.0.0.2:7350 free (run it in a private
// network namespace).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  control, makeProfile, nodeUrl, openWindow, pageOf, progressLog, register, rpc, signInThroughForm, startService,
} from './stack.mjs';

const say = progressLog();

let serviceProcess;
let profile;
let driver;
let page;

const nodeNumber = (name) => Number(/^node-([12])$/.exec(name)?.[1]);
const socketsOf = async (userId, node) => (await control('GET', '/sockets', undefined, nodeUrl(node))).sockets
  .filter((socket) => socket.user_id === userId);
const sessionState = () => driver.execute(`const session = ${page.store('session')};
  return { status: session.status, signedIn: session.signedIn, node: session.node, stored: sessionStorage.getItem('qelm.node'),
           path: location.pathname, rooms: [...document.querySelectorAll('tr[data-room]')].map((row) => row.dataset.room) };`);

before(async () => {
  serviceProcess = await startService(['--nodes', '2']);
  profile = makeProfile('qelm-window-failover-', { retail: true });
  driver = await openWindow(profile);
  page = pageOf(driver);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  say('service of two nodes, window and profile ready');
});

after(async () => {
  await driver?.stop();
  serviceProcess?.kill('SIGTERM');
  profile?.remove();
});

test('6. the node the user is on stops answering: the page fails over to the other node and the user stays signed in', async () => {
  const me = await register('pilot@example.com', 'Pilot');
  // One room on each node: a lobby lists the rooms of its own node only.
  const build = (await driver.invoke('qelm_build_identity')).ok;
  const map = await control('POST', '/maps', { name: 'Snow Pass', players: 2, official: true });
  const roomOn = {};
  for (const node of [1, 2]) {
    const room = { name: `Room of node ${node}`, mode: 'normal', game_mode: 1, password: '', map_sha256: map.sha256, capacity: 2, build };
    roomOn[node] = (await rpc(me.token, 'room.create', room, nodeUrl(node))).room_id;
    assert.match(roomOn[node], new RegExp(`\\.node-${node}$`));
  }
  await driver.execute('window.__leaving = true; localStorage.setItem("qelm.locale", "en"); location.reload()');
  await driver.waitFor(() => driver.execute('return !window.__leaving'), 'the page reloaded');
  await signInThroughForm(driver, 'Pilot');
  await driver.execute(`window.__violations = [];
    document.addEventListener('securitypolicyviolation', (event) => window.__violations.push(event.violatedDirective + ' ' + event.blockedURI));`);
  const first = await driver.waitFor(async () => {
    const state = await sessionState();
    return state.status === 'online' && state.rooms.length > 0 && state;
  }, 'the lobby online with its rooms', 20000);
  const from = nodeNumber(first.node);
  const to = 3 - from;
  assert.equal(first.stored, first.node);
  assert.deepEqual(first.rooms, [roomOn[from]]);
  assert.equal((await socketsOf(me.id, from)).length, 1);
  say(`signed in on node-${from}, its lobby lists its room`);

  // The node stops answering: every request and socket upgrade fails, and its sockets are cut.
  await control('POST', '/faults', { path: '/*', status: 503, body: { code: 14, message: 'unavailable' } }, nodeUrl(from));
  await control('POST', '/sockets/drop', { terminate: true }, nodeUrl(from));
  await driver.waitFor(async () => (await sessionState()).status === 'reconnecting', 'the page reconnecting');
  say(`node-${from} stopped answering; the page reconnects`);

  // The fourth attempt, 7.5 to 15 s after the loss, finds the node failing its health check.
  await driver.waitFor(async () => {
    const violations = await driver.execute('return window.__violations');
    if (violations.length > 0) throw new Error(`the window's policy blocked ${violations.join(', ')}`);
    return (await socketsOf(me.id, to)).length === 1;
  }, 'a socket on the other node', 30000);
  const moved = await driver.waitFor(async () => {
    const state = await sessionState();
    return state.status === 'online' && state.rooms.includes(roomOn[to]) && state;
  }, "the other node's lobby", 15000);
  assert.equal(moved.signedIn, true);
  assert.equal(moved.path, '/lobby', 'not sent to sign-in');
  assert.equal(moved.node, `node-${to}`);
  assert.equal(moved.stored, `node-${to}`);
  assert.deepEqual(moved.rooms, [roomOn[to]]);
  assert.equal(await page.exists('.conn-banner'), false, 'no connection banner');
  assert.deepEqual(await driver.execute('return window.__violations'), []);
  say(`moved to node-${to}: signed in, online, its lobby lists its room`);
});
