// The page's side of the native bridge, injected into the top frame of the
// application's own page before any of its scripts run.
//
// window.__QELM__.invoke(command, args) -> Promise of the command's JSON result;
//   a failure rejects with the bare error text.
// window.__QELM__.listen(event, handler) -> Promise of an unlisten function;
//   the handler receives {event, payload}.
//
// Byte arrays never travel as text: every argument that is a plain array of
// integers 0-255 is sent as a Uint8Array beside the JSON of the others, and a
// binary result arrives as a typed array that is turned back into the plain
// array of numbers the page expects.
(function (token) {
  'use strict';
  if (window.__QELM__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelm;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);

  function isByteArray(value) {
    if (!Array.isArray(value)) return false;
    for (let i = 0; i < value.length; i++) {
      const x = value[i];
      if (typeof x !== 'number' || !Number.isInteger(x) || x < 0 || x > 255) return false;
    }
    return true;
  }

  // The message for one invocation: the command, the arguments as JSON with
  // each byte array left out, and those arrays as typed arrays by key.
  function encodeInvocation(command, args) {
    const keys = [];
    const blobs = [];
    let rest = args;
    if (args !== null && typeof args === 'object' && !Array.isArray(args)) {
      rest = {};
      for (const key of Object.keys(args)) {
        const value = args[key];
        if (isByteArray(value)) {
          keys.push(key);
          blobs.push(new Uint8Array(value));
        } else {
          rest[key] = value;
        }
      }
    }
    const json = JSON.stringify(rest === undefined ? {} : rest);
    return { t: token, c: String(command), j: json === undefined ? 'null' : json, k: keys, b: blobs };
  }

  function toPlainArray(bytes) {
    const out = new Array(bytes.length);
    for (let i = 0; i < bytes.length; i++) out[i] = bytes[i];
    return out;
  }

  // The native answer: {e: text} for a failure, else {j: JSON text} with the
  // value, or {b: typed array} when the value is a byte vector.
  function decodeAnswer(answer) {
    if (answer === null || typeof answer !== 'object') throw 'invalid answer from the native side';
    if (typeof answer.e === 'string') throw answer.e;
    if (answer.b !== undefined) return toPlainArray(answer.b);
    return JSON.parse(answer.j);
  }

  function invoke(command, args) {
    let message;
    try {
      message = encodeInvocation(command, args);
    } catch (error) {
      return Promise.reject(String(error && error.message !== undefined ? error.message : error));
    }
    return post(message).then(decodeAnswer, (error) => {
      throw error && error.message !== undefined ? error.message : String(error);
    });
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
