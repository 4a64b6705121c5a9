// What a crowd test measures of the launcher window: how fast the page answers keys (in the
// page, from the key event to the paint after it) and how long its main thread falls behind, and
// the memory of the launcher's process tree (the web processes included).
import fs from 'node:fs';

// Installed in the page: for each key in the field, from the key event (its time stamp is taken
// when the key reaches the webview, so time the page was busy counts) to
// - `answered`: the page has done its part: the field's input handled and the table drawn again
//   for it (the animation frame after the input, in which the table is redrawn, is over);
// - `painted`: that frame has been painted (a message posted from the frame arrives after it);
// and whether the rows under `rowsSelector` changed. A timer every 50 ms notes how late it runs,
// i.e. how far the main thread falls behind.
export const installProbe = `
  const [fieldSelector, rowsSelector] = arguments;
  const field = document.querySelector(fieldSelector);
  const rows = document.querySelector(rowsSelector);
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
      const channel = new MessageChannel();
      channel.port1.onmessage = () => probe.keys.push({
        key: key.key, handled: key.handled, answered, painted: performance.now() - key.start, changed: probe.mutations !== key.before,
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

// Every process below `root` (not `root` itself), from the parent ids of /proc.
export function descendants(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    // The command name may hold blanks: the fields after it start behind the last ')'.
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const found = [];
  const queue = [...(children.get(root) ?? [])];
  while (queue.length > 0) {
    const pid = queue.shift();
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

// The proportional and resident set sizes (MiB) of the processes, with each one's name.
export function memoryOf(pids) {
  const processes = [];
  for (const pid of pids) {
    try {
      const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0) / 1024;
      processes.push({ pid, name, pss: field('Pss'), rss: field('Rss') });
    } catch {
      // the process ended meanwhile
    }
  }
  const sum = (key) => processes.reduce((total, p) => total + p[key], 0);
  return { pss: sum('pss'), rss: sum('rss'), processes };
}
