// The launcher's real window under a WebDriver: the page served from the
// embedded assets, the bridge's answers and refusals, and that nothing but
// the application's own page can invoke a command.
//
// Usage: node window.test.mjs <path of qelm80z-launcher>
// Needs a display and a session bus (xvfb-run ... dbus-run-session --).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import { Driver } from './webdriver.mjs';
import { processBelow } from './desktop.mjs';

const launcher = path.resolve(process.argv[2] ?? process.env.QELM_LAUNCHER ?? 'build/qelm80z-launcher');

let driver;
let home;
let foreign;
const foreignRequests = [];

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-window-'));
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
                XDG_CACHE_HOME: path.join(home, 'cache') };
  foreign = http.createServer((request, response) => {
    foreignRequests.push(request.url);
    response.setHeader('content-type', 'text/html');
    response.end('<!doctype html><script>window.webkit.messageHandlers.qelm.postMessage({c:"qelm_quit"})</script>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  driver = await Driver.start(env);
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => (await driver.url()) === 'app://localhost/login', 'the window at /login');
  await driver.waitFor(async () => driver.execute('return typeof window.__QELM__ === "object"'), 'the bridge');
});

after(async () => {
  await driver?.stop();
  foreign?.close();
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

test('the window opens at /login, served from the embedded assets', async () => {
  assert.equal(await driver.url(), 'app://localhost/login');
  const html = await driver.execute('return document.documentElement.outerHTML');
  assert.match(html, /<div id="app"/);
  const policy = await driver.executeAsync(
    `const done = arguments[0];
     fetch('/login').then((r) => done(r.headers.get('content-security-policy')), (e) => done('failed: ' + e));`);
  assert.match(policy, /default-src 'self'/);
});

test('the page policy keeps scripts to the application and plain HTTP to the local game server', async () => {
  const port = foreign.address().port;
  const violations = await driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     const foreign = 'http://127.0.0.1:' + arguments[0];
     const seen = [];
     document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective + ' ' + e.blockedURI));
     const script = document.createElement('script');
     const loaded = new Promise((resolve) => { script.onload = resolve; script.onerror = resolve; });
     script.src = foreign + '/other.js';
     document.head.appendChild(script);
     const settle = (request) => request.then(() => {}, () => {});
     Promise.all([loaded, settle(fetch(foreign + '/data')), settle(fetch('http://127.0.0.1:7350/healthcheck'))])
       .then(() => setTimeout(() => done(seen), 100));`, [port]);
  assert.deepEqual(violations.map((v) => v.replace(/-elem /, ' ')).sort(),
                   [`connect-src http://127.0.0.1:${port}/data`, `script-src http://127.0.0.1:${port}/other.js`]);
  assert.deepEqual(foreignRequests, []);
});

test('the bridge answers the launcher commands and rejects with bare texts', async () => {
  assert.deepEqual(await driver.invoke('qelm_page_ready'), { ok: null });
  assert.deepEqual(await driver.invoke('qelm_no_such_command'), { error: 'command qelm_no_such_command not found' });
  assert.deepEqual(await driver.invoke('QELM_PAGE_READY'), { error: 'command QELM_PAGE_READY not found' });
  // Names and keys count over their whole length, also past a NUL character.
  assert.deepEqual(await driver.invoke('qelm_page_ready\u0000x'), { error: 'command qelm_page_ready\u0000x not found' });
  assert.deepEqual(await driver.invoke('qelm_play_replay', { mapSha256: '', 'data\u0000x': [1, 2] }),
                   { error: 'invalid args `data` for command `qelm_play_replay`: missing required key data' });
  // Arguments that are no object fail the first key; a command without
  // arguments never looks at them.
  assert.deepEqual(await driver.invoke('qelm_engine_log', 'not an object'),
                   { error: 'invalid args `lines` for command `qelm_engine_log`: invalid type: a string, expected a map' });
  assert.deepEqual(await driver.invoke('qelm_page_ready', 'not an object'), { ok: null });
});

test('byte arrays cross the bridge both ways unchanged, small and large', async () => {
  const result = await driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     (async () => {
       const bridge = window.__QELM__;
       const out = [];
       for (const size of [3, 65536, 65537, 3 << 20]) {
         const bytes = Array.from({ length: size }, (_, i) => (i * 31 + size) & 255);
         const digest = await crypto.subtle.digest('SHA-256', new Uint8Array(bytes));
         const sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
         const installed = await bridge.invoke('qelm_install_map', { sha256, bytes });
         const back = await bridge.invoke('qelm_read_map', { sha256 });
         out.push({ size, installed, plain: Array.isArray(back), same: JSON.stringify(back) === JSON.stringify(bytes) });
       }
       const refused = await bridge.invoke('qelm_write_settings', { bytes: [1, 256] }).catch((e) => e);
       done({ out, refused });
     })().catch((e) => done({ error: String(e) }));`);
  assert.equal(result.error, undefined, result.error);
  for (const entry of result.out) assert.deepEqual(entry, { size: entry.size, installed: null, plain: true, same: true });
  assert.match(result.refused, /^invalid args `bytes` for command `qelm_write_settings`/);
});

test('shell commands follow the permission set', async () => {
  const closed = await driver.invoke('shell:window.close');
  assert.ok(closed.error, `shell:window.close was answered: ${JSON.stringify(closed)}`);
  const maximized = await driver.invoke('shell:window.is_maximized');
  assert.equal(typeof maximized.ok, 'boolean', JSON.stringify(maximized));
  assert.deepEqual(await driver.invoke('shell:window.is_resizable'), { ok: true });
  assert.deepEqual(await driver.invoke('shell:app.name'), { ok: 'QELM80Z' });
  assert.deepEqual(await driver.invoke('shell:app.identifier'), { ok: 'com.qelm80z.launcher' });
  const outer = (await driver.invoke('shell:window.outer_size')).ok;
  assert.ok(outer.width >= 1120 && outer.height >= 700, JSON.stringify(outer));
  assert.deepEqual(await driver.invoke('shell:window.set_size'), { error: 'shell command shell:window.set_size is not allowed' });
  assert.equal(await driver.url(), 'app://localhost/login');
});

test('the drag region toggles maximizing on a double press on itself, not on its children', async () => {
  const maximized = async () => (await driver.invoke('shell:window.is_maximized')).ok;
  const press = (selector, detail) => driver.execute(
    `const target = document.querySelector(arguments[0]);
     target.dispatchEvent(new MouseEvent('mousedown', { button: 0, detail: arguments[1], bubbles: true }));`,
    [selector, detail]);
  await driver.execute(
    `const bar = document.createElement('div');
     bar.id = 'bar'; bar.setAttribute('data-qelm-drag-region', '');
     bar.innerHTML = '<button id="child">x</button>';
     document.body.appendChild(bar);`);
  assert.equal(await maximized(), false);
  await press('#bar', 2);
  await driver.waitFor(async () => (await maximized()) === true, 'the window maximized');
  await press('#child', 2);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await maximized(), true);
  await press('#bar', 2);
  await driver.waitFor(async () => (await maximized()) === false, 'the window restored');
});

test('files dragged onto the window reach the page as the shell drag events', async () => {
  const file = path.join(home, 'dropped map.map');
  fs.writeFileSync(file, 'map');
  await driver.execute(
    `window.__drops = [];
     for (const name of ['shell://drag-enter', 'shell://drag-leave', 'shell://drag-drop'])
       window.__QELM__.listen(name, (e) => window.__drops.push(e));`);
  const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' });
  const [win] = xdotool('search', '--name', '^QELM80Z$').trim().split('\n');
  xdotool('windowmove', win, '300', '150');
  const source = spawn('/usr/bin/python3', [path.join(import.meta.dirname, 'drag_source.py'), file],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  let said = '';
  source.stdout.on('data', (chunk) => { said += chunk; });
  const dragsEnded = () => said.split('\n').filter((line) => line === 'drag-end').length;
  try {
    await driver.waitFor(() => said.includes('ready\n'), 'the drag source');
    await driver.waitFor(() => {
      try { return xdotool('search', '--onlyvisible', '--name', '^qelm-drag-source$').trim() !== ''; } catch { return false; }
    }, 'the drag source on screen');
    const drag = async (points, release) => {
      for (const [x, y] of points) {
        xdotool('mousemove', String(x), String(y));
        await new Promise((resolve) => setTimeout(resolve, 60));
      }
      if (release) xdotool('mouseup', '1');
    };
    // Over the window and back out: enter, then leave.
    xdotool('mousemove', '100', '100');
    xdotool('mousedown', '1');
    await drag([[110, 110], [130, 130], [200, 200], [400, 300], [600, 400], [700, 450], [400, 300], [150, 150],
                [100, 100]], true);
    await driver.waitFor(async () => (await driver.execute('return window.__drops.length')) >= 2, 'enter and leave');
    // Over the window and let go: enter, then the drop (once the first drag's
    // failed drop has played out at the source).
    await driver.waitFor(() => dragsEnded() === 1, 'the first drag over at the source');
    // The toolkit plays the failed drop's return animation after that, with no signal of its end,
    // and the source starts no new drag before it is over: a short wait remains.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    xdotool('mousemove', '100', '100');
    xdotool('mousedown', '1');
    await drag([[110, 110], [130, 130], [200, 200], [400, 300], [600, 400], [700, 450], [710, 460]], true);
    await driver.waitFor(async () => (await driver.execute('return window.__drops.length')) >= 4, 'enter and drop')
      .catch(async (error) => { throw new Error(`${error.message}: ${JSON.stringify(await driver.execute('return window.__drops'))}`); });
    const drops = await driver.execute('return window.__drops');
    assert.deepEqual(drops.map((e) => e.event),
                     ['shell://drag-enter', 'shell://drag-leave', 'shell://drag-enter', 'shell://drag-drop']);
    assert.deepEqual(drops[0].payload.paths, [file]);
    assert.equal(drops[1].payload, null);
    assert.deepEqual(drops[3].payload.paths, [file]);
    const { x, y } = drops[3].payload.position;
    assert.ok(Math.abs(x - (710 - 300)) <= 2 && Math.abs(y - (460 - 150)) <= 2, JSON.stringify(drops[3].payload));
  } finally {
    source.kill();
  }
});

// Adds a frame to the page (`attributes`: its markup attributes), runs `check` inside it, and
// takes it away again.
async function insideFrame(id, attributes, check) {
  await driver.execute(
    `const frame = document.createElement('iframe');
     frame.id = arguments[0];
     for (const [name, value] of Object.entries(arguments[1])) frame.setAttribute(name, value);
     document.body.appendChild(frame);`, [id, attributes]);
  const frame = await driver.waitFor(
    async () => driver.call('POST', '/element', { using: 'css selector', value: `#${id}` }), 'the frame');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await driver.switchToFrame(frame);
  try {
    await check();
  } finally {
    await driver.switchToParent();
    await driver.execute('document.getElementById(arguments[0]).remove()', [id]);
  }
}

test('the bridge is injected into the top frame only, and a frame of another origin cannot invoke', async () => {
  await insideFrame('foreign', { sandbox: 'allow-scripts', srcdoc: '<p>other origin</p>' }, async () => {
    assert.equal(await driver.execute('return origin'), 'null');
    assert.equal(await driver.execute('return typeof window.__QELM__'), 'undefined');
    assert.equal(await driver.execute('return typeof window.webkit'), 'undefined');
  });
});

test('a frame of the application\'s own origin can neither read the token nor invoke on its own', async () => {
  await insideFrame('own', { srcdoc: '<p>same origin</p>' }, async () => {
    assert.equal(await driver.execute('return origin'), 'app://localhost');
    assert.equal(await driver.execute('return typeof window.__QELM__'), 'undefined');
    // What the frame can reach of the parent's bridge holds no token.
    const visible = await driver.execute(
      `const api = parent.__QELM__;
       return [Object.getOwnPropertyNames(api).join(','), api.invoke.toString(), api.listen.toString(),
               String(parent.__QELM_DELIVER__)].join('\\n');`);
    assert.ok(visible.startsWith('invoke,listen'), visible);
    assert.doesNotMatch(visible, /[0-9a-f]{32}/);
    assert.equal(await driver.execute('return typeof window.webkit'), 'undefined');
  });
});

test('the page\'s own scripts find neither the native handler nor the token', async () => {
  const found = await driver.executeAsync(
    `const done = arguments[0];
     const hex = /[0-9a-f]{32}/;
     const leaks = [];
     const look = (where, value) => { if (typeof value === 'string' && hex.test(value)) leaks.push(where); };
     for (const name of Object.getOwnPropertyNames(window)) {
       let value;
       try { value = window[name]; } catch { continue; }
       look(name, value);
       if (typeof value === 'function') look(name + '()', Function.prototype.toString.call(value));
     }
     look('document', document.documentElement.outerHTML);
     for (const script of document.scripts) look('script', script.textContent);
     const api = window.__QELM__;
     look('invoke', api.invoke.toString());
     look('listen', api.listen.toString());
     look('deliver', String(window.__QELM_DELIVER__));
     // The page's side took the bridge's port before the page ran: a port
     // the page offers later is not taken in its place, and asking for the
     // bridge's port again gets the page none.
     const offered = [];
     window.addEventListener('qelm-bridge', (event) => offered.push(event.ports.length));
     window.dispatchEvent(new Event('qelm-bridge-wanted'));
     const taken = !window.dispatchEvent(
       new MessageEvent('qelm-bridge', { cancelable: true, ports: [new MessageChannel().port2] }));
     done({ webkit: typeof window.webkit, leaks, offered, taken });`);
  assert.deepEqual(found, { webkit: 'undefined', leaks: [], offered: [1], taken: false });
  assert.deepEqual(await driver.invoke('qelm_page_ready'), { ok: null });
});

test('an about:blank frame has no bridge and no handler', async () => {
  await insideFrame('blank', { src: 'about:blank' }, async () => {
    assert.equal(await driver.execute('return location.href'), 'about:blank');
    assert.deepEqual(await driver.execute('return [typeof window.webkit, typeof window.__QELM__]'),
                     ['undefined', 'undefined']);
  });
});

test('the window does not navigate away from the application', async () => {
  const address = `http://127.0.0.1:${foreign.address().port}/`;
  try { await driver.navigate(address, 3000); } catch { /* a refused navigation may be reported as an error */ }
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await driver.url(), 'app://localhost/login');
  // No new window opens, for the application's own pages either.
  assert.deepEqual(await driver.execute('return [window.open(arguments[0]), window.open("/login", "_blank")]', [address]),
                   [null, null]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal((await driver.call('GET', '/window/handles')).length, 1);
  assert.deepEqual(foreignRequests, []);
  assert.deepEqual(await driver.invoke('qelm_page_ready'), { ok: null });
});

test('the byte channel answers only the bridge script', async () => {
  const statuses = await driver.executeAsync(
    `const done = arguments[0];
     Promise.all([
       fetch('/__qelm__/bytes', { method: 'POST', body: new Uint8Array([1, 2, 3]) }).then((r) => r.status),
       fetch('/__qelm__/bytes', { method: 'POST', headers: { 'x-qelm-token': 'guess' }, body: 'x' }).then((r) => r.status),
       fetch('/__qelm__/bytes/0123456789abcdef0123456789abcdef').then((r) => r.status),
     ]).then(done, (e) => done(String(e)));`);
  assert.deepEqual(statuses, [403, 403, 403]);
});

test('a Uint8Array passes straight through both ways when typed bytes are asked for', async () => {
  const result = await driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     (async () => {
       const out = [];
       for (const size of [0, 1, 65536, 65537, 1 << 20]) {
         const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 17 + size) & 255);
         const digest = await crypto.subtle.digest('SHA-256', bytes);
         const sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
         await window.__QELM__.invoke('qelm_install_map', { sha256, bytes });
         const back = await window.__QELM__.invoke('qelm_read_map', { sha256 }, { bytes: 'typed' });
         // The caller keeps its array: it is copied across, not handed over.
         out.push({ size, typed: back instanceof Uint8Array, kept: bytes.length === size,
                    same: back.length === size && back.every((b, i) => b === bytes[i]) });
       }
       // A plain array that happens to hold small numbers is no byte array.
       const labels = await window.__QELM__.invoke('qelm_set_tray', { labels: [1, 2, 3, 4] }).catch((e) => e);
       done({ out, labels });
     })().catch((e) => done({ error: String(e) }));`);
  assert.equal(result.error, undefined, result.error);
  for (const entry of result.out) assert.deepEqual(entry, { size: entry.size, typed: true, kept: true, same: true });
  assert.match(result.labels, /^invalid args `labels` for command `qelm_set_tray`/);
});

test('a byte array whose buffer was handed away is answered, not lost', async () => {
  const answer = await driver.executeAsync(
    `const done = arguments[0];
     const bytes = new Uint8Array(8);
     structuredClone(bytes.buffer, { transfer: [bytes.buffer] });
     const late = new Promise((resolve) => setTimeout(() => resolve('no answer'), 3000));
     Promise.race([window.__QELM__.invoke('qelm_write_settings', { bytes }).then(() => 'resolved', (e) => 'rejected: ' + e),
                   late]).then(done);`);
  assert.equal(answer, 'rejected: the call could not be handed over');
});

test('a getter on Object.prototype never sees the bridge token', async () => {
  const seen = await driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     const names = ['then', 'signal', 'headers', 'method', 'body', 'mode', 'credentials', 'toJSON', 't'];
     const seen = [];
     for (const name of names)
       Object.defineProperty(Object.prototype, name, { configurable: true, get() { seen.push(this); } });
     const restore = () => { for (const name of names) delete Object.prototype[name]; };
     window.__QELM__.invoke('qelm_write_settings', { bytes: new Uint8Array(70000) }).catch(() => null)
       .then(() => window.__QELM__.invoke('qelm_status'))
       .then(() => { restore(); done(seen.map((o) => { try { return JSON.stringify(o); } catch { return ''; } })); },
             (e) => { restore(); done(['failed: ' + e]); });`);
  assert.ok(seen.length > 0);
  for (const text of seen) assert.ok(!/"t":"[0-9a-f]{32}"|x-qelm-token/.test(text ?? ''), text);
});

test('odd escapes in the address are still answered', async () => {
  const answers = await driver.executeAsync(
    `const done = arguments[0];
     history.replaceState(null, '', '/login?x=%00&y=%ff');
     Promise.all([
       window.__QELM__.invoke('qelm_build_identity').then(() => 'answered', (e) => String(e)),
       fetch('/%00').then(async (r) => r.status + ' ' + (await r.text()).includes('<div id="app"'), (e) => String(e)),
       fetch('/%ff/x').then((r) => r.status, (e) => String(e)),
     ]).then((all) => { history.replaceState(null, '', '/login'); done(all); });`);
  assert.equal(answers[0], 'answered');
  assert.equal(answers[1], '200 true');
  assert.equal(answers[2], 200);
});

test('the main window never stays on about:blank', async () => {
  // The old document is marked, so that it is not taken for the one the window comes back to.
  await driver.execute('window.__leaving = true; location.href = "about:blank"');
  await driver.waitFor(async () => (await driver.url()).startsWith('app://localhost/')
    && driver.execute('return !window.__leaving && typeof window.__QELM__ === "object"'), 'back at the application with the bridge');
  assert.deepEqual(await driver.invoke('qelm_page_ready'), { ok: null });
});

test('the window comes back at its last size at the next start', async () => {
  await driver.call('POST', '/window/rect', { width: 1300, height: 760 });
  await driver.waitFor(async () => {
    const { ok } = await driver.invoke('shell:window.inner_size');
    return ok.width === 1300 && ok.height === 760;
  }, 'the new size');
  // Saved shortly after a change: wait for this size in the file, whatever the machine's load.
  const stateFile = path.join(home, 'config', 'com.qelm80z.launcher', '.window-state.json');
  const savedSize = () => {
    try {
      const { main } = JSON.parse(fs.readFileSync(stateFile, 'utf8'));
      return `${main.width}x${main.height}`;
    } catch { return null; }
  };
  await driver.waitFor(async () => savedSize() === '1300x760', 'the new size saved');
  await driver.call('DELETE', '');
  driver.session = null;
  await driver.newSession(launcher, ['--automation']);
  await driver.waitFor(async () => driver.execute('return typeof window.__QELM__ === "object"'), 'the bridge');
  assert.deepEqual(await driver.invoke('shell:window.inner_size'), { ok: { width: 1300, height: 760 } });
  const saved = JSON.parse(fs.readFileSync(stateFile, 'utf8'));
  assert.equal(saved.main.width, 1300);
  assert.equal(saved.main.visible, undefined);
});

test('started with --hidden, the window loads the page but is not shown', async () => {
  await driver.call('DELETE', '');
  driver.session = null;
  await driver.newSession(launcher, ['--automation', '--hidden']);
  await driver.waitFor(async () => driver.execute('return typeof window.__QELM__ === "object"'), 'the bridge');
  assert.equal(await driver.url(), 'app://localhost/login');
  assert.deepEqual(await driver.invoke('shell:window.is_visible'), { ok: false });
  assert.deepEqual(await driver.invoke('qelm_show'), { ok: null });
  await driver.waitFor(async () => (await driver.invoke('shell:window.is_visible')).ok === true, 'the window shown');
});

test('the page\'s process gets whole collections of its scripts; only the page\'s process loads a GL driver', async () => {
  const launcherProcess = processBelow(driver.child.pid, launcher);
  const webProcess = processBelow(driver.child.pid, 'WebKitWebProcess');
  assert.ok(launcherProcess && webProcess, 'the launcher and the page\'s process run');
  const environment = fs.readFileSync(`/proc/${webProcess}/environ`, 'utf8').split('\0');
  assert.ok(environment.includes('JSC_alwaysDoFullCollection=1'), 'the collection setting reaches the page\'s process');
  assert.deepEqual(environment.filter((entry) => /^(GDK_GL|__EGL_VENDOR_LIBRARY_DIRS)=/.test(entry)), [],
    'the launcher\'s own settings stay out of the page\'s process');
  const drivers = (pid) => fs.readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')
    .filter((line) => /(_dri|libLLVM|libEGL_mesa|libGLX_mesa)[^/]*\.so/.test(line)).length;
  assert.equal(drivers(launcherProcess), 0, 'the launcher\'s process loads no GL driver');
  assert.ok(drivers(webProcess) > 0, 'the page\'s process has its EGL driver');
});
