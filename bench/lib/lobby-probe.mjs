// A probe run inside the page (the launcher's window through WebDriver, chromium through
// its DevTools protocol) that notes when the lobby's room table is interactive: the table
// holds `want` rooms (drawn, or stood for by spacer rows where it draws only the rows in
// view), and a search typed into the room tools has filtered it and the result has been
// painted. It then clears the search again and waits for the full table.
// Evaluated again and again from outside: the first evaluation in the app's document
// installs it; each evaluation answers null until the probe is through, then its figures
// (times in milliseconds since 1970 on the page's clock).
export function lobbyProbe(want) {
  return `(() => {
  const want = ${Number(want)};
  const now = () => performance.timeOrigin + performance.now();
  // The rooms the table stands for: its drawn rows, and those its spacer rows stand in for
  // when it draws only the rows in view.
  const rows = () => {
    const drawn = document.querySelectorAll('.room-table tbody tr[data-room]');
    if (drawn.length === 0) return 0;
    const height = drawn[0].getBoundingClientRect().height;
    let spaced = 0;
    for (const spacer of document.querySelectorAll('.room-table tbody tr.spacer')) spaced += spacer.getBoundingClientRect().height;
    return drawn.length + (height > 0 ? Math.round(spaced / height) : 0);
  };
  const search = () => document.querySelector('.room-search input');
  const type = (text) => {
    const input = search();
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  let probe = window.__lobbyProbe;
  if (!probe) {
    if (!document.getElementById('app')) return null;
    probe = window.__lobbyProbe = { origin: performance.timeOrigin, late: rows() >= want, phase: 'wait' };
    const check = () => {
      if (probe.phase === 'wait' && rows() >= want && search()) {
        probe.shownAt = now();
        probe.phase = 'typed';
        probe.query = document.querySelector('.room-table tbody tr[data-room] .room-name').textContent.trim();
        type(probe.query);
      } else if (probe.phase === 'typed' && rows() < want) {
        probe.phase = 'painting';
        probe.filtered = rows();
        // The frame that shows the filtered table, then the task after it.
        requestAnimationFrame(() => setTimeout(() => {
          probe.interactiveAt = now();
          probe.phase = 'clearing';
          type('');
          check();
        }, 0));
      } else if (probe.phase === 'clearing' && rows() >= want) {
        probe.phase = 'done';
        observer.disconnect();
      }
    };
    const observer = new MutationObserver(check);
    observer.observe(document.documentElement, { childList: true, subtree: true, attributes: true, attributeFilter: ['style'] });
    check();
  }
  if (probe.phase !== 'done') return null;
  const { origin, late, shownAt, interactiveAt, query, filtered } = probe;
  return { origin, late, shownAt, interactiveAt, query, filtered, rows: rows() };
})()`;
}

/** How many lobby chat lines the page's lobby store holds. */
export const lobbyChatLines = `(() => {
  const pinia = document.getElementById('app')?.__vue_app__?.config.globalProperties.$pinia;
  return pinia?._s.get('lobby')?.chat.length ?? -1;
})()`;
