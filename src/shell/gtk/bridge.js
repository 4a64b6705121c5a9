// The bridge script: the only script that can post to the native side. It
// runs in the top frame of the application's own page, in a script world of
// its own, before any script of the page. The page's scripts have other
// globals and prototypes and no way into this world: they cannot reach the
// native message handler, the token or anything below, and nothing they
// change of their own globals changes what runs here.
//
// The page's side (bridge_page.js) takes a link from the 'qelm-bridge' event
// sent below, once, and dispatches each call on it as a 'qelm-call' event
// with the detail
//   {id, c: command, j: JSON text of the arguments without their byte
//    arrays, k: [keys of the byte arrays], b: [the Uint8Arrays]}
// which this script cancels once it has read it, and gets one 'qelm-answer'
// event back per call, with the detail
//   {id, v: value} | {id, b: Uint8Array} | {id, e: error text}
// The link is a message port only because an event can carry one across
// worlds; nothing is posted through it (a posted message would pass through
// another process of the webview). Dispatched events stay in the page's
// process, and each world reads a copy of the other's details.
//
// Small byte arrays ride in the native message as base64; large ones cross
// as raw bytes through the application's scheme (the byte channel) and the
// message carries their id. (Typed arrays do not survive the webview's
// message serialization, and megabytes of text are slow to convert on both
// sides.)
(function (token) {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelm;
  if (!handler) return;

  const CHUNK = 16384;
  const LARGE = 65536;  // the native side uses the same limit
  const CHANNEL = 'app://localhost/__qelm__/bytes';
  const channelHeaders = { 'x-qelm-token': token };
  const wellFormed = (text) => (typeof text.toWellFormed === 'function' ? text.toWellFormed() : text);

  async function stage(bytes) {
    const response = await fetch(CHANNEL, { method: 'POST', headers: channelHeaders, body: bytes });
    if (!response.ok) throw 'the byte array could not be handed over';
    return response.text();
  }

  async function fetchStaged(id) {
    const response = await fetch(CHANNEL + '/' + id, { headers: channelHeaders });
    if (!response.ok) throw 'the byte array could not be fetched';
    return new Uint8Array(await response.arrayBuffer());
  }

  function bytesToBase64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    const parts = [];
    for (let i = 0; i < bytes.length; i += CHUNK)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK)));
    return btoa(parts.join(''));
  }

  function base64ToBytes(text) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The message for one invocation, one text: a JSON header with the command
  // and the byte arrays by key (small ones in base64, large ones as the byte
  // channel's ids), a line break, then the arguments' JSON text. Command
  // names and keys are made well-formed text first, so that the header
  // always parses natively.
  async function encodeInvocation(command, json, byteKeys, byteArrays) {
    const keys = [];
    const blobs = [];
    const stagedKeys = [];
    const staged = [];
    byteKeys.forEach((key, i) => {
      const bytes = byteArrays[i];
      if (bytes.length > LARGE) {
        stagedKeys.push(wellFormed(key));
        staged.push(stage(bytes));
      } else {
        keys.push(wellFormed(key));
        blobs.push(bytesToBase64(bytes));
      }
    });
    const ids = await Promise.all(staged);
    const header = JSON.stringify({ t: token, c: wellFormed(command), k: keys, b: blobs, sk: stagedKeys, si: ids });
    return header + '\n' + json;
  }

  // The native answer, one JSON text: {e: text} for a failure, else {v:
  // value}, or for a byte vector {b: base64} or {f: byte channel id}.
  async function decodeAnswer(text) {
    const answer = typeof text === 'string' ? JSON.parse(text) : null;
    if (answer === null || typeof answer !== 'object') throw 'invalid answer from the native side';
    if (typeof answer.e === 'string') throw answer.e;
    if (typeof answer.f === 'string') return { b: await fetchStaged(answer.f) };
    if (typeof answer.b === 'string') return { b: base64ToBytes(answer.b) };
    return { v: answer.v };
  }

  const bareText = (error) => (typeof error === 'string' ? error
    : error && error.message !== undefined ? String(error.message) : String(error));

  async function invoke(command, json, byteKeys, byteArrays) {
    const message = await encodeInvocation(command, json, byteKeys, byteArrays);
    return decodeAnswer(await handler.postMessage(message));
  }

  const link = new MessageChannel().port1;
  const answer = (detail) => link.dispatchEvent(new CustomEvent('qelm-answer', { detail }));
  link.addEventListener('qelm-call', (event) => {
    const call = event.detail;
    if (call === null || typeof call !== 'object') return;  // could not be copied: refused by the page's side
    event.preventDefault();
    invoke(String(call.c), String(call.j), call.k, call.b).then(
      (result) => answer({ id: call.id, ...result }),
      (error) => answer({ id: call.id, e: bareText(error) }));
  });
  // The page's side takes the link and cancels the event. The two scripts
  // start at document start in either order: when the page's side is not
  // there yet, it asks with a 'qelm-bridge-wanted' event as it starts, still
  // before any script of the page, and the link is handed over then.
  const capture = { capture: true };
  const handOver = () => !window.dispatchEvent(
    new MessageEvent('qelm-bridge', { cancelable: true, ports: [link] }));
  function onWanted(event) {
    event.stopImmediatePropagation();
    if (handOver()) window.removeEventListener('qelm-bridge-wanted', onWanted, capture);
  }
  if (!handOver()) window.addEventListener('qelm-bridge-wanted', onWanted, capture);

  // The title bar: a left press directly on an element marked with an empty
  // data-qelm-drag-region attribute moves the window; a double press there
  // maximizes or restores it. Presses on its children do not count.
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    const target = e.target;
    if (!target || typeof target.getAttribute !== 'function') return;
    if (target.getAttribute('data-qelm-drag-region') !== '') return;
    const command = e.detail === 2 ? 'shell:window.internal_toggle_maximize' : 'shell:window.start_dragging';
    invoke(command, '{}', [], []).catch(() => {});
  }, true);
})('@QELM_BRIDGE_TOKEN@');
