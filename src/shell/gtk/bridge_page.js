// The page's side of the native bridge, injected into the top frame of the
// application's own page before any of its scripts run. It runs among the
// page's scripts, so it holds nothing secret: it only hands each call over
// to the bridge script (bridge.js), which runs in a script world of its own
// where the page cannot reach it, and which alone can post to the native
// side.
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
// the native argument layer to judge. The JSON text is made here, with the
// page's own values (reactive proxies included), and the byte arrays are
// copied across as they are.
//
// The bridge script hands over a link once, at document start, in a
// 'qelm-bridge' event on the window that this script takes before any
// listener of the page could see it; the two start in either order, and the
// one that starts second completes the handover. Without it (a page that is
// not the application's own) there is no bridge. Calls and answers are
// events dispatched on the link: synchronous, within the page's process,
// their details copied from one world into the other.
(function () {
  'use strict';
  if (window.__QELM__) return;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const CallEvent = CustomEvent;
  const removeListener = EventTarget.prototype.removeEventListener;
  // The typed-array tag getter cannot be fooled by the page: it answers
  // 'Uint8Array' only for a real one.
  const typedArrayTag = Object.getOwnPropertyDescriptor(
    Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag).get;
  const isByteArray = (value) => apply(typedArrayTag, value, []) === 'Uint8Array';

  const bareText = (error) => (typeof error === 'string' ? error
    : error && error.message !== undefined ? String(error.message) : String(error));

  function toPlainArray(array) {
    // Filled first, the array is dense storage of small integers: much
    // faster to fill for megabytes than an array with holes.
    const out = new Array(array.length).fill(0);
    for (let i = 0; i < array.length; i++) out[i] = array[i];
    return out;
  }

  // One call as the bridge script takes it: the command, the arguments as
  // JSON without their byte arrays, and those arrays by key.
  function request(id, command, args) {
    const keys = [];
    const bytes = [];
    let rest = args;
    if (args !== null && typeof args === 'object' && !Array.isArray(args)) {
      rest = {};
      for (const key of Object.keys(args)) {
        const value = args[key];
        if (isByteArray(value)) {
          keys.push(key);
          bytes.push(value);
        } else {
          rest[key] = value;
        }
      }
    }
    const json = stringify(rest === undefined ? {} : rest);
    return { id, c: String(command), j: json === undefined ? 'null' : json, k: keys, b: bytes };
  }

  function connect(link) {
    const waiting = new Map();  // call id -> { resolve, reject, typed }
    let lastId = 0;

    // The bridge script's answer to one call: {id, v: value}, {id, b:
    // Uint8Array} for a byte vector, or {id, e: error text}.
    link.addEventListener('qelm-answer', (event) => {
      const answer = event.detail;
      const call = waiting.get(answer.id);
      if (!call) return;
      waiting.delete(answer.id);
      if (typeof answer.e === 'string') call.reject(answer.e);
      else if (answer.b !== undefined) call.resolve(call.typed ? answer.b : toPlainArray(answer.b));
      else call.resolve(answer.v);
    });

    function invoke(command, args, options) {
      const typed = options !== null && typeof options === 'object' && options.bytes === 'typed';
      return new Promise((resolve, reject) => {
        const id = ++lastId;
        const detail = request(id, command, args);
        waiting.set(id, { resolve, reject, typed });
        // The bridge script cancels the event once it has read the call; a
        // call it could not read (a byte array whose buffer was handed away
        // cannot be copied) would otherwise never be answered.
        if (apply(dispatch, link, [new CallEvent('qelm-call', { cancelable: true, detail })])) {
          waiting.delete(id);
          throw 'the call could not be handed over';
        }
      }).catch((error) => { throw bareText(error); });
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

    const api = Object.freeze({ invoke, listen });
    Object.defineProperty(window, '__QELM__', { value: api, enumerable: false, configurable: false, writable: false });
    Object.defineProperty(window, '__QELM_DELIVER__', { value: deliver, enumerable: false, configurable: false, writable: false });
  }

  const capture = { capture: true };
  function takePort(event) {
    event.stopImmediatePropagation();
    event.preventDefault();  // tells the bridge script that the link was taken
    apply(removeListener, window, ['qelm-bridge', takePort, capture]);
    if (event.ports && event.ports.length === 1) connect(event.ports[0]);
  }
  window.addEventListener('qelm-bridge', takePort, capture);
  // When the bridge script started first, it waits for this.
  window.dispatchEvent(new Event('qelm-bridge-wanted'));
})();
