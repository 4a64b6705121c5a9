// The injected bridge script in a bare context: how invocations are encoded
// (byte arrays beside the JSON), how answers and failures reach the page,
// events and the drag region.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';

const source = fs.readFileSync(new URL('../../src/shell/gtk/bridge.js', import.meta.url), 'utf8');

// A page with the bridge installed; `answer(message)` plays the native side.
function page(answer = () => ({ j: 'null' })) {
  const sent = [];
  const listeners = {};
  const window = {
    webkit: {
      messageHandlers: {
        qelm: {
          postMessage(message) {
            sent.push(message);
            return Promise.resolve().then(() => answer(message));
          },
        },
      },
    },
  };
  const document = { addEventListener: (type, handler) => { listeners[type] = handler; } };
  const context = vm.createContext({ window, document, console, Promise, Uint8Array, Array, JSON, Object, Map, Set,
                                     Number, String });
  vm.runInContext(source.replace('@QELM_BRIDGE_TOKEN@', 'secret'), context);
  return { bridge: window.__QELM__, deliver: window.__QELM_DELIVER__, sent, listeners };
}

test('byte arrays travel as typed arrays beside the JSON of the other arguments', async () => {
  const { bridge, sent } = page();
  await bridge.invoke('qelm_install_map', { sha256: 'ab', bytes: [0, 1, 255], empty: [] });
  const [message] = sent;
  assert.equal(message.t, 'secret');
  assert.equal(message.c, 'qelm_install_map');
  assert.deepEqual(JSON.parse(message.j), { sha256: 'ab' });
  assert.deepEqual(Array.from(message.k), ['bytes', 'empty']);
  assert.deepEqual(Array.from(message.b, (b) => [b.constructor.name, Array.from(b)]),
                   [['Uint8Array', [0, 1, 255]], ['Uint8Array', []]]);
});

test('arrays that are not bytes stay in the JSON for the argument layer to judge', async () => {
  const { bridge, sent } = page();
  const cases = [[256], [-1], [1.5], ['1'], [1, null], [[1]], [NaN], ['a', 'b', 'c', 'd']];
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
    json: { j: '{"executable":null,"retail":"C:\\\\RA2"}' },
    bytes: { b: new Uint8Array([31, 139, 8]) },
    fails: { e: 'no executable configured' },
  };
  const { bridge } = page((message) => answers[message.c]);
  assert.deepEqual(await bridge.invoke('json'), { executable: null, retail: 'C:\\RA2' });
  const bytes = await bridge.invoke('bytes');
  assert.ok(Array.isArray(bytes));
  assert.equal(JSON.stringify(bytes), '[31,139,8]');
  await assert.rejects(bridge.invoke('fails'), (error) => error === 'no executable configured');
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
