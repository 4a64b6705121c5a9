// The page's side of the native bridge, injected into the top frame of the
// application's own page before any of its scripts run.
//
// window.__QELM__.invoke(command, args) -> Promise of the command's JSON result;
//   a failure rejects with the bare error text.
// window.__QELM__.listen(event, handler) -> Promise of an unlisten function;
//   the handler receives {event, payload}.
//
// window.__QELM__.invoke(command, args, { bytes: 'typed' }) resolves byte
//   vectors as Uint8Array instead of plain arrays of numbers.
//
// An argument that is a Uint8Array travels as bytes beside the JSON of the
// others; every other value, plain arrays included, stays in the JSON for
// the native argument layer to judge. Small arrays ride in the message as
// base64; large ones cross as raw bytes through the application's scheme
// (the byte channel) and the message carries their id. (Typed arrays do not
// survive the webview's message serialization, and megabytes of text are
// slow to convert on both sides.)
//
// The token never sits in an object that inherits from the page's
// prototypes: a getter the page puts on Object.prototype cannot read it.
// Everything the bridge calls later was taken before the page's scripts ran.
(function (token) {
  'use strict';
  if (window.__QELM__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelm;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const fetch = window.fetch.bind(window);
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toWellFormed = String.prototype.toWellFormed;
  const wellFormed = (text) => (toWellFormed ? apply(toWellFormed, text, []) : text);
  // The typed-array tag getter cannot be fooled by the page: it answers
  // 'Uint8Array' only for a real one.
  const typedArrayTag = Object.getOwnPropertyDescriptor(
    Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag).get;
  const isByteArray = (value) => apply(typedArrayTag, value, []) === 'Uint8Array';

  const CHUNK = 16384;
  const LARGE = 65536;  // the native side uses the same limit
  const CHANNEL = 'app://localhost/__qelm__/bytes';
  const channelHeaders = { __proto__: null, 'x-qelm-token': token };

  async function stage(bytes) {
    const response = await fetch(CHANNEL, { __proto__: null, method: 'POST', headers: channelHeaders, body: bytes });
    if (!response.ok) throw 'the byte array could not be handed over';
    return response.text();
  }

  async function fetchStaged(id, typed) {
    const response = await fetch(CHANNEL + '/' + id, { __proto__: null, headers: channelHeaders });
    if (!response.ok) throw 'the byte array could not be fetched';
    const bytes = new Uint8Array(await response.arrayBuffer());
    return typed ? bytes : toPlainArray(bytes);
  }

  function toPlainArray(array) {
    // Filled first, the array is dense storage of small integers: much
    // faster to fill for megabytes than an array with holes.
    const out = new Array(array.length).fill(0);
    for (let i = 0; i < array.length; i++) out[i] = array[i];
    return out;
  }
  function bytesToBase64(bytes) {
    const array = bytes;
    if (typeof array.toBase64 === 'function') return array.toBase64();
    const parts = [];
    for (let i = 0; i < array.length; i += CHUNK)
      parts.push(String.fromCharCode.apply(null, array.subarray(i, i + CHUNK)));
    return btoa(parts.join(''));
  }

  function base64ToBytes(text, typed) {
    let array;
    if (typeof Uint8Array.fromBase64 === 'function') {
      array = Uint8Array.fromBase64(text);
    } else {
      const binary = atob(text);
      array = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) array[i] = binary.charCodeAt(i);
    }
    return typed ? array : toPlainArray(array);
  }

  // The message for one invocation, one text: a JSON header with the command
  // and the byte arrays by key (small ones in base64, large ones as the byte
  // channel's ids), a line break, then the arguments as JSON with each byte
  // array left out. Command names and keys are made well-formed text first,
  // so that the header always parses natively.
  async function encodeInvocation(command, args) {
    const keys = [];
    const blobs = [];
    const stagedKeys = [];
    const staged = [];
    let rest = args;
    if (args !== null && typeof args === 'object' && !Array.isArray(args)) {
      rest = {};
      for (const key of Object.keys(args)) {
        const value = args[key];
        if (isByteArray(value) && value.length > LARGE) {
          stagedKeys.push(wellFormed(key));
          staged.push(stage(value));
        } else if (isByteArray(value)) {
          keys.push(wellFormed(key));
          blobs.push(bytesToBase64(value));
        } else {
          rest[key] = value;
        }
      }
    }
    const json = stringify(rest === undefined ? {} : rest);
    const ids = await Promise.all(staged);
    const header = stringify({ __proto__: null, t: token, c: wellFormed(String(command)), k: keys, b: blobs,
                               sk: stagedKeys, si: ids });
    return header + '\n' + (json === undefined ? 'null' : json);
  }

  // The native answer, one JSON text: {e: text} for a failure, else {v:
  // value}, or for a byte vector {b: base64} or {f: byte channel id}.
  function decodeAnswer(text, typed) {
    const answer = typeof text === 'string' ? parse(text) : null;
    if (answer === null || typeof answer !== 'object') throw 'invalid answer from the native side';
    if (typeof answer.e === 'string') throw answer.e;
    if (typeof answer.f === 'string') return fetchStaged(answer.f, typed);
    if (typeof answer.b === 'string') return base64ToBytes(answer.b, typed);
    return answer.v;
  }

  const bareText = (error) => (typeof error === 'string' ? error
    : error && error.message !== undefined ? String(error.message) : String(error));

  function invoke(command, args, options) {
    const typed = options !== null && typeof options === 'object' && options.bytes === 'typed';
    return encodeInvocation(command, args)
      .then((message) => post(message).then((answer) => decodeAnswer(answer, typed), (error) => { throw bareText(error); }))
      .catch((error) => { throw bareText(error); });
  }

  const listeners = new Map();  // event name -> Set of handlers
  function listen(event, handler) {
    const name = String(event);
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    const entry = { handler };
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(entry);
    return Promise.resolve(() => {
      const set = listeners.get(name);
      if (set) set.delete(entry);
    });
  }

  // Called by the native side with each event.
  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try {
        entry.handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  // The title bar: a left press directly on an element marked with an empty
  // data-qelm-drag-region attribute moves the window; a double press there
  // maximizes or restores it. Presses on its children do not count.
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    const target = e.target;
    if (!target || typeof target.getAttribute !== 'function') return;
    if (target.getAttribute('data-qelm-drag-region') !== '') return;
    const command = e.detail === 2 ? 'shell:window.internal_toggle_maximize' : 'shell:window.start_dragging';
    invoke(command, {}).catch(() => {});
  }, true);

  const api = Object.freeze({ invoke, listen });
  Object.defineProperty(window, '__QELM__', { value: api, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__QELM_DELIVER__', { value: deliver, enumerable: false, configurable: false, writable: false });
})('@QELM_BRIDGE_TOKEN@');
