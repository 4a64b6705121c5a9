// What the crowd's window test and bench measure in the launcher's page: how fast the page answers
// keys (from the key event to the paint after it), whether each answer left the room table
// filtered right, and how long its main thread falls behind.
// Installed in the page: for each key in the field, from the key event (its time stamp is taken
// when the key reaches the webview, so time the page was busy counts) to
// - `answered`: the page has done its part: the field's input handled and the table drawn again
//   for it (the animation frame after the input, in which the table is redrawn, is over);
// - `painted`: that frame has been painted (a message posted from the frame arrives after it);
// and whether the rows under `rowsSelector` changed. With `check`, also what the field held and,
// when the table then drew a room that the field's text does not pick from the lobby's list, or
// none while some are picked, what it drew (`misfit`). A timer every 50 ms notes how late it
// runs, i.e. how far the main thread falls behind.
export const installProbe = `
  const [fieldSelector, rowsSelector, check] = arguments;
  const field = document.querySelector(fieldSelector);
  const rows = document.querySelector(rowsSelector);
  const lobby = document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('lobby');
  // Every drawn row is a room of the lobby's list that the search picks, and some row is drawn
  // when some room is picked. Answers null when the table is right, else what it drew.
  const misfiltered = () => {
    const needle = field.value.trim().toLowerCase();
    const picked = new Set(lobby.rooms.filter((room) => needle === '' ||
      [room.name, room.map_name, room.host].some((text) => text.toLowerCase().includes(needle))).map((room) => room.id));
    const drawn = [...rows.querySelectorAll('tr[data-room]')].map((row) => row.dataset.room);
    const right = (drawn.length > 0) === (picked.size > 0) && drawn.every((id) => picked.has(id));
    return right ? null : { picked: picked.size, drawn: drawn.length, strays: drawn.filter((id) => !picked.has(id)).slice(0, 3) };
  };
  const probe = { keys: [], lags: [], mutations: 0, running: true };
  window.__crowdProbe = probe;
  new MutationObserver((records) => { probe.mutations += records.length; })
    .observe(rows, { childList: true, subtree: true, characterData: true });
  let pending = null;
  field.addEventListener('keydown', (event) => {
    pending = { key: event.key, start: event.timeStamp, handled: performance.now() - event.timeStamp, before: probe.mutations };
  }, true);
  // Registered after the page's own input handling, so its frame comes after the table's.
  field.addEventListener('input', () => {
    const key = pending;
    pending = null;
    if (!key) return;
    requestAnimationFrame(() => {
      const answered = performance.now() - key.start;
      const misfit = check ? misfiltered() : null;
      const value = field.value;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => probe.keys.push({
        key: key.key, handled: key.handled, answered, painted: performance.now() - key.start, changed: probe.mutations !== key.before, misfit, value,
      });
      channel.port2.postMessage(0);
    });
  });
  let due = performance.now() + 50;
  const tick = () => {
    const now = performance.now();
    probe.lags.push(Math.max(0, now - due));
    due = now + 50;
    if (probe.running) setTimeout(tick, 50);
  };
  setTimeout(tick, 50);
  return true;`;

// Takes what the probe gathered and starts it over.
export const collectProbe = `
  const probe = window.__crowdProbe;
  const taken = { keys: probe.keys.splice(0), lags: probe.lags.splice(0) };
  return taken;`;

export function percentile(values, p) {
  if (values.length === 0) return Number.NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
