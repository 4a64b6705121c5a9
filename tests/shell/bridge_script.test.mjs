// The injected bridge scripts in bare contexts: the page's side and the
// bridge script each with globals of their own, as in their two script
// worlds, joined only by events on the window and on the link they share. How
// invocations are encoded (one text; typed byte arrays in base64 beside the
// JSON of the others), how answers and failures reach the page, events and
// the drag region.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';

const bridgeSource = fs.readFileSync(new URL('../../src/shell/gtk/bridge.js', import.meta.url), 'utf8');
const pageSource = fs.readFileSync(new URL('../../src/shell/gtk/bridge_page.js', import.meta.url), 'utf8');

// Open ports keep the test process alive: each test's are closed after it.
const openPorts = [];
afterEach(() => { for (const port of openPorts.splice(0)) port.close(); });
// Node's MessageEvent drops `cancelable`; the webview's keeps it.
class PortEvent extends Event {
  constructor(type, init) {
    super(type, init);
    this.ports = init.ports;
  }
}
class TrackedChannel extends MessageChannel {
  constructor() {
    super();
    openPorts.push(this.port1, this.port2);
  }
}

// A page with the bridge installed; `answer(message)` plays the native side
// of the messages (given each message parsed, it returns the reply object
// that goes back as text), `channel` holds what the byte channel has staged.
// Without `withHandler` the bridge script finds no native message handler,
// as in a world other than the bridge's own.
// `bridgeFirst` starts the bridge script before the page's side: the webview
// starts the two worlds' scripts in either order.
function page(answer = () => ({ v: null }), { withHandler = true, bridgeFirst = false } = {}) {
  const sent = [];
  const listeners = {};
  const channel = new Map();
  const requests = [];
  const fetch = async (url, init = {}) => {
    requests.push({ url, method: init.method ?? 'GET', token: init.headers?.['x-qelm-token'] });
    if (init.method === 'POST') {
      const id = `id${channel.size}`;
      channel.set(id, Array.from(init.body));
      return { ok: true, text: async () => id };
    }
    const bytes = channel.get(url.split('/').pop());
    if (!bytes) return { ok: false };
    return { ok: true, arrayBuffer: async () => new Uint8Array(bytes).buffer };
  };
  const handler = {
    postMessage(text) {
      // A JSON header, a line break, the arguments' JSON text.
      assert.equal(typeof text, 'string');
      const at = text.indexOf('\n');
      const message = { ...JSON.parse(text.slice(0, at)), j: text.slice(at + 1) };
      sent.push(message);
      return Promise.resolve().then(() => JSON.stringify(answer(message)));
    },
  };
  // The one window both scripts see, with its events; each world has its
  // own globals over it.
  const window = new EventTarget();
  const pageContext = vm.createContext({ window, console, Promise, Uint8Array, Array, JSON, Object, Map, Set, Number,
                                         String, Reflect, Symbol, EventTarget, Event, CustomEvent });
  const bridgeWindow = {
    webkit: withHandler ? { messageHandlers: { qelm: handler } } : undefined,
    dispatchEvent: (event) => window.dispatchEvent(event),
    addEventListener: (...args) => window.addEventListener(...args),
    removeEventListener: (...args) => window.removeEventListener(...args),
  };
  const document = { addEventListener: (type, listener) => { listeners[type] = listener; } };
  const bridgeContext = vm.createContext({ window: bridgeWindow, document, fetch, console, Promise, Uint8Array, JSON,
                                           Object, String, MessageChannel: TrackedChannel, MessageEvent: PortEvent,
                                           CustomEvent, btoa, atob });
  const starts = [() => vm.runInContext(pageSource, pageContext),
                  () => vm.runInContext(bridgeSource.replace('@QELM_BRIDGE_TOKEN@', 'secret'), bridgeContext)];
  for (const start of bridgeFirst ? starts.reverse() : starts) start();
  return { bridge: window.__QELM__, deliver: window.__QELM_DELIVER__, window, sent, listeners, channel, requests,
           context: pageContext };
}

test('without the bridge script\'s handler the page has no bridge', () => {
  const { bridge, deliver } = page(undefined, { withHandler: false });
  assert.equal(bridge, undefined);
  assert.equal(deliver, undefined);
});

for (const bridgeFirst of [false, true]) {
  test(`the port is handed over once, whichever script starts first (bridge first: ${bridgeFirst})`, async () => {
    const { bridge, window, sent } = page(undefined, { bridgeFirst });
    assert.equal(typeof bridge?.invoke, 'function');
    // Later events of the page reach the page's own listeners only: no
    // second port is taken, and the bridge script hands out none.
    const seen = [];
    window.addEventListener('qelm-bridge', (event) => seen.push(event.ports.length));
    window.addEventListener('qelm-bridge-wanted', () => seen.push('wanted'));
    const other = new TrackedChannel();
    assert.equal(window.dispatchEvent(new PortEvent('qelm-bridge', { cancelable: true, ports: [other.port2] })), true);
    window.dispatchEvent(new Event('qelm-bridge-wanted'));
    assert.deepEqual(seen, [1, 'wanted']);
    assert.equal(await bridge.invoke('qelm_status'), null);
    assert.deepEqual(sent.map((m) => m.c), ['qelm_status']);
  });
}

test('small typed byte arrays travel in base64 beside the JSON of the other arguments', async () => {
  const { bridge, sent, requests } = page();
  const limit = Uint8Array.from({ length: 65536 }, (_, i) => (i * 7) & 255);
  await bridge.invoke('qelm_install_map',
                      { sha256: 'ab', bytes: new Uint8Array([0, 1, 128, 255]), empty: new Uint8Array(0), limit });
  const [message] = sent;
  assert.equal(message.t, 'secret');
  assert.equal(message.c, 'qelm_install_map');
  assert.deepEqual(JSON.parse(message.j), { sha256: 'ab' });
  assert.deepEqual(Array.from(message.k), ['bytes', 'empty', 'limit']);
  assert.equal(message.b[0], 'AAGA/w==');
  assert.equal(message.b[1], '');
  assert.deepEqual([...Buffer.from(message.b[2], 'base64')], [...limit]);
  assert.deepEqual(Array.from(message.sk), []);
  assert.deepEqual(requests, []);
});

test('large typed byte arrays are handed to the byte channel and the message names their ids', async () => {
  const { bridge, sent, channel, requests } = page();
  const large = Uint8Array.from({ length: 65537 }, (_, i) => (i * 13) & 255);
  await bridge.invoke('qelm_install_map', { sha256: 'ab', bytes: large });
  const [message] = sent;
  assert.deepEqual(JSON.parse(message.j), { sha256: 'ab' });
  assert.deepEqual(Array.from(message.k), []);
  assert.deepEqual(Array.from(message.sk), ['bytes']);
  assert.deepEqual(channel.get(message.si[0]), [...large]);
  assert.deepEqual(requests, [{ url: 'app://localhost/__qelm__/bytes', method: 'POST', token: 'secret' }]);
});

test('plain arrays stay in the JSON for the argument layer to judge, whatever they hold', async () => {
  const { bridge, sent } = page();
  const cases = [[], [1, 2, 3, 4], [0, 255], [256], [-1], [1.5], ['1'], [1, null], [[1]], [NaN], ['a', 'b', 'c', 'd']];
  for (const value of cases) await bridge.invoke('qelm_write_settings', { bytes: value });
  sent.forEach((message, i) => {
    assert.deepEqual(Array.from(message.k), [], `case ${JSON.stringify(cases[i])}`);
    assert.equal(message.j, JSON.stringify({ bytes: cases[i] }));
  });
});

test('arguments that are absent or not an object are sent as they are', async () => {
  const { bridge, sent } = page();
  await bridge.invoke('qelm_status');
  await bridge.invoke('qelm_status', 'text');
  await bridge.invoke('qelm_status', [1, 2]);
  assert.deepEqual(sent.map((m) => m.j), ['{}', '"text"', '[1,2]']);
  assert.ok(sent.every((m) => m.k.length === 0));
});

test('answers: JSON values, byte vectors as plain arrays, failures as bare texts', async () => {
  const answers = {
    json: { v: { executable: null, retail: 'C:\\RA2' } },
    bytes: { b: 'H4sI' },
    empty: { b: '' },
    fails: { e: 'no executable configured' },
    staged: { f: 'big' },
    lost: { f: 'gone' },
  };
  const { bridge, channel } = page((message) => answers[message.c]);
  channel.set('big', Array.from({ length: 70000 }, (_, i) => i & 255));
  const staged = await bridge.invoke('staged');
  assert.ok(Array.isArray(staged));
  assert.deepEqual(staged, channel.get('big'));
  await assert.rejects(bridge.invoke('lost'), (error) => error === 'the byte array could not be fetched');
  assert.deepEqual(await bridge.invoke('json'), { executable: null, retail: 'C:\\RA2' });
  const bytes = await bridge.invoke('bytes');
  assert.ok(Array.isArray(bytes));
  assert.equal(JSON.stringify(bytes), '[31,139,8]');
  assert.equal(JSON.stringify(await bridge.invoke('empty')), '[]');
  await assert.rejects(bridge.invoke('fails'), (error) => error === 'no executable configured');
});

test('byte vectors arrive as Uint8Array when asked for typed bytes', async () => {
  const answers = { bytes: { b: 'H4sI' }, staged: { f: 'big' }, json: { v: [1, 2] } };
  const { bridge, channel } = page((message) => answers[message.c]);
  channel.set('big', Array.from({ length: 70000 }, (_, i) => i & 255));
  const typed = { bytes: 'typed' };
  const bytes = await bridge.invoke('bytes', {}, typed);
  assert.ok(bytes instanceof Uint8Array);
  assert.deepEqual([...bytes], [31, 139, 8]);
  const staged = await bridge.invoke('staged', {}, typed);
  assert.ok(staged instanceof Uint8Array);
  assert.deepEqual([...staged], channel.get('big'));
  assert.deepEqual(await bridge.invoke('json', {}, typed), [1, 2]);
});

test('getters on the page\'s Object.prototype never see the token', async () => {
  const { bridge, channel, context } = page(() => ({ v: null }));
  const seen = [];
  const names = ['then', 'signal', 'headers', 'method', 'body', 'mode', 'toJSON', 't', 'x-qelm-token'];
  vm.runInContext(`for (const name of ${JSON.stringify(names)})
    Object.defineProperty(Object.getPrototypeOf({}), name,
                          { configurable: true, get() { globalThis.__seen.push(this); } });`,
    Object.assign(context, { __seen: seen }));
  try {
    await bridge.invoke('qelm_install_map', { sha256: 'ab', bytes: new Uint8Array(70000) });
    await bridge.invoke('qelm_status');
  } finally {
    vm.runInContext(`for (const name of ${JSON.stringify(names)}) delete Object.getPrototypeOf({})[name];`, context);
  }
  assert.equal(channel.size, 1);
  assert.ok(seen.length > 0);
  assert.ok(seen.every((object) => !JSON.stringify(object ?? null)?.includes('secret')), 'a getter saw the token');
});

test('command names and byte keys are sent as well-formed text', async () => {
  const { bridge, sent } = page();
  await bridge.invoke('qelm_\ud800', { ['k\udc00']: new Uint8Array([1]), s: '\ud800' });
  const [message] = sent;
  assert.equal(message.c, 'qelm_\ufffd');
  assert.deepEqual(message.k, ['k\ufffd']);
  // Inside the arguments text a lone surrogate stays escaped, for the
  // native argument layer to judge.
  assert.equal(message.j, '{"s":"\\ud800"}');
});

test('a refused message rejects with the bare text', async () => {
  const { bridge } = page(() => { throw new Error('handler failed'); });
  await assert.rejects(bridge.invoke('x'), (error) => error === 'handler failed');
});

test('listeners receive {event, payload} until they unlisten', async () => {
  const { bridge, deliver } = page();
  const seen = [];
  const unlisten = await bridge.listen('qelm://status', (e) => seen.push(e));
  await bridge.listen('qelm://exit', () => seen.push('other'));
  deliver('qelm://status', 'line 1');
  unlisten();
  deliver('qelm://status', 'line 2');
  assert.deepEqual(JSON.parse(JSON.stringify(seen)), [{ event: 'qelm://status', payload: 'line 1' }]);
});

test('the drag region: a left press on the marked element itself moves, a double press maximizes', async () => {
  const { sent, listeners } = page();
  const element = (value) => ({ getAttribute: (name) => (name === 'data-qelm-drag-region' ? value : null) });
  const press = (target, button, detail) => listeners.mousedown({ target, button, detail });
  press(element(''), 0, 1);
  press(element(''), 0, 2);
  press(element(null), 0, 1);     // a child of the region, or any other element
  press(element('true'), 0, 1);   // the attribute with a value
  press(element(''), 2, 1);       // the right button
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(sent.map((m) => m.c), ['shell:window.start_dragging', 'shell:window.internal_toggle_maximize']);
});
