// What a person sees, measured in the page: boxes that run past the window or their scroll
// container sideways, controls cut by a container, and words that the style sheet does not mean to
// cut or wrap. The checks run in the page (as one script) and answer a list of findings, each a
// short text naming the element; an empty list is a page that fits.

/** The page script: answers the findings of the current view. */
export const layoutFindings = String.raw`
const findings = [];
const width = document.documentElement.clientWidth;
const describe = (el) => {
  const text = (el.innerText || el.value || el.getAttribute('aria-label') || el.getAttribute('placeholder') || '').trim().replace(/\s+/g, ' ').slice(0, 40);
  const cls = typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : '';
  return el.tagName.toLowerCase() + cls + (text ? ' "' + text + '"' : '');
};
const shown = (el) => {
  // A folded disclosure keeps boxes for what it hides, but draws none of it.
  if (el.closest('details:not([open]) > :not(summary)')) return false;
  const style = getComputedStyle(el);
  if (style.visibility === 'hidden' || style.display === 'none') return false;
  const box = el.getBoundingClientRect();
  return box.width > 0 && box.height > 0;
};
const clips = (style) => (axis) => style['overflow' + axis] !== 'visible';
const scrolls = (value) => value === 'auto' || value === 'scroll';
const all = [...document.querySelectorAll('body *')].filter((el) => !el.closest('svg, [aria-hidden="true"], .sr-only') && shown(el));

// 1. Nothing sideways past the window, and no container whose content runs past it sideways
//    (a table that needs a sideways scroll hides its right columns).
for (const el of all) {
  const box = el.getBoundingClientRect();
  if (box.right > width + 1 || box.left < -1) {
    // Only the outermost offender: its children follow it.
    const parent = el.parentElement;
    const pbox = parent?.getBoundingClientRect();
    if (!pbox || !(pbox.right > width + 1 || pbox.left < -1)) findings.push('past the window: ' + describe(el) + ' (' + Math.round(box.left) + '..' + Math.round(box.right) + ' of ' + width + ')');
  }
  const style = getComputedStyle(el);
  if (style.overflowX !== 'visible' && el.scrollWidth > el.clientWidth + 1 && style.textOverflow !== 'ellipsis' && el.clientWidth > 0) {
    findings.push('content runs past its container sideways: ' + describe(el) + ' (' + el.scrollWidth + ' > ' + el.clientWidth + ')');
  }
}

// Table rows stay rows: each cell is a table cell, and the cells reach across the row, so that a
// row's background and its last column end where the table ends.
for (const row of all.filter((el) => el.matches('tr'))) {
  const cells = [...row.children].filter(shown);
  for (const cell of cells) if (getComputedStyle(cell).display !== 'table-cell') findings.push('a table cell that is no cell: ' + describe(cell));
  const last = cells.at(-1);
  const table = row.closest('table');
  if (last && table && Math.abs(last.getBoundingClientRect().right - table.getBoundingClientRect().right) > 2) {
    findings.push('a row that ends before its table: ' + describe(row).slice(0, 80));
  }
}

// 2. Buttons, fields and tabs whole inside every container that clips them (a container that
//    scrolls up and down may hold them below its fold: they are reachable).
const controls = all.filter((el) => el.matches('button, input:not([type=checkbox]):not([type=radio]):not([type=range]), select, textarea, summary, [role=tab], a.btn, label.input, .start-marker'));
for (const el of controls) {
  if (el.matches('label.input input')) continue;
  const box = el.getBoundingClientRect();
  let scrolled = false;
  for (let up = el.parentElement; up && up !== document.body; up = up.parentElement) {
    const style = getComputedStyle(up);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const outer = up.getBoundingClientRect();
    const sideways = box.left < outer.left - 1 || box.right > outer.right + 1;
    // Below the fold of a container that scrolls up and down is reachable, and so is what
    // that container holds for every container around it.
    const upDown = !scrolled && !scrolls(style.overflowY) && (box.top < outer.top - 1 || box.bottom > outer.bottom + 1);
    if (scrolls(style.overflowY)) scrolled = true;
    if (sideways || upDown) {
      findings.push('cut by its container: ' + describe(el) + ' in ' + describe(up).slice(0, 60));
      break;
    }
  }
}

// 2b. Controls not covered: at a control's centre the window hits the control (or what it holds),
//     not another element drawn over it (a sticky button, a panel, a toast). A control outside
//     the part of its scroll containers that shows is first scrolled into view the way the
//     keyboard's focus brings it there (to the nearest edge), and must be whole and uncovered
//     there too; the containers are scrolled back after. While a dialog is open only its own
//     controls count: the page beneath it is meant to be out of reach.
const height = document.documentElement.clientHeight;
const clippers = [document.scrollingElement, ...all.filter((el) => { const st = getComputedStyle(el); return st.overflowX !== 'visible' || st.overflowY !== 'visible'; })];
const scrolledAt = clippers.map((el) => [el, el.scrollTop, el.scrollLeft]);
const layers = all.filter((el) => el.matches('.modal-backdrop, .settings-backdrop, [aria-modal="true"]'));
const topLayer = layers.at(-1);
// The friends rail beside the room floats over the page in a narrow window: what it covers there
// is meant to be covered until it folds away.
const floating = all.filter((el) => el.matches('.rail.beside') && getComputedStyle(el).position === 'absolute');
/** The part of the window where an element can show: the window cut by each clipping container. */
const showing = (el) => {
  let view = { left: 0, top: 0, right: width, bottom: height };
  for (let up = el.parentElement; up && up !== document.documentElement; up = up.parentElement) {
    const style = getComputedStyle(up);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const box = up.getBoundingClientRect();
    view = { left: Math.max(view.left, box.left), top: Math.max(view.top, box.top), right: Math.min(view.right, box.right), bottom: Math.min(view.bottom, box.bottom) };
  }
  return view;
};
const coverOf = (el) => {
  const box = el.getBoundingClientRect();
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  const view = showing(el);
  if (x < view.left || x > view.right || y < view.top || y > view.bottom) return undefined;
  const hit = document.elementFromPoint(x, y);
  if (hit && (hit === el || el.contains(hit))) return null;
  if (hit && floating.some((float) => float.contains(hit) && !float.contains(el))) return null;
  return hit;
};
// (A start marker is a mark on the map's picture, not a control.)
const hittable = controls.filter((el) => !el.matches('label.input input, .start-marker') && (!topLayer || topLayer.contains(el)) && getComputedStyle(el).pointerEvents !== 'none');
const covered = new Map();
const outOfView = [];
for (const el of hittable) {
  const cover = coverOf(el);
  if (cover === undefined) outOfView.push(el);
  else if (cover) covered.set(el, cover);
}
for (const el of outOfView) {
  el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  const cover = coverOf(el);
  if (cover === undefined) findings.push('out of reach: ' + describe(el) + ' (its centre does not show even when scrolled to)');
  else if (cover) covered.set(el, cover);
  for (const [scroller, top, left] of scrolledAt) { scroller.scrollTop = top; scroller.scrollLeft = left; }
}
for (const [el, cover] of covered) findings.push('covered: ' + describe(el).slice(0, 60) + ' under ' + describe(cover).slice(0, 60));

// 3. Words the sheet does not mean to cut: buttons, tabs, pills and headings show their whole
//    text (unless drawn with an ellipsis), and the one-line ones (buttons, tabs, pills, table
//    heads) stay on one line.
const oneLine = all.filter((el) => el.matches('.btn, .icon-btn, .select, [role=tab], .badge, .chip, .tag, th, .desk-tab, .rail-tabs > *, .desk-seg > *'));
const headings = all.filter((el) => el.matches('h1, h2, h3'));
for (const el of [...oneLine, ...headings]) {
  const style = getComputedStyle(el);
  if (style.textOverflow === 'ellipsis') continue;
  if (el.scrollWidth > el.clientWidth + 1 && style.overflowX !== 'visible') findings.push('text cut: ' + describe(el));
  else if (el.matches('.btn, .select') && el.scrollWidth > el.clientWidth + 1) findings.push('text past its box: ' + describe(el));
}
for (const el of oneLine) {
  if (el.querySelector('button, input, select, textarea')) continue;
  // Lines are the text boxes whose heights overlap: a small glyph box beside a word shares its line.
  const lines = [];
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim() || !shown(node.parentElement) || node.parentElement.closest('.select-ghost')) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const rect of range.getClientRects()) {
      if (rect.width <= 1) continue;
      const line = lines.find((l) => rect.top < l.bottom - 2 && rect.bottom > l.top + 2);
      if (line) { line.top = Math.min(line.top, rect.top); line.bottom = Math.max(line.bottom, rect.bottom); }
      else lines.push({ top: rect.top, bottom: rect.bottom });
    }
  }
  if (lines.length > 1) findings.push('wraps onto ' + lines.length + ' lines: ' + describe(el));
}

// 4. Placeholders read whole: an empty field's placeholder fits its box.
const canvas = document.createElement('canvas').getContext('2d');
for (const input of all.filter((el) => el.matches('input[placeholder]:not([type=checkbox]):not([type=range])') && !el.value)) {
  const style = getComputedStyle(input);
  canvas.font = style.font;
  const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  if (canvas.measureText(input.placeholder).width > room + 1) findings.push('placeholder cut: ' + describe(input));
}

// 5. Rows of tools: no control alone on a wrapped line, and no two controls touching.
const isControl = (el) => el.matches('button, select, input, textarea, .input, .select, .btn, .chip, .desk-seg, .tabs, label.btn, .muted');
for (const row of all.filter((el) => { const st = getComputedStyle(el); return st.display === 'flex' && st.flexWrap === 'wrap'; })) {
  const items = [...row.children].filter(shown);
  const lines = [];
  for (const item of items) {
    const box = item.getBoundingClientRect();
    const line = lines.find((l) => box.top < l.bottom - 2 && box.bottom > l.top + 2);
    if (line) { line.items.push(item); line.top = Math.min(line.top, box.top); line.bottom = Math.max(line.bottom, box.bottom); }
    else lines.push({ top: box.top, bottom: box.bottom, items: [item] });
  }
  const rowWidth = row.getBoundingClientRect().width;
  const last = lines.at(-1);
  // (A list of chips flows like words: its last chip may stand alone.)
  if (lines.length > 1 && last.items.length === 1 && !last.items[0].matches('li') && isControl(last.items[0]) && last.items[0].getBoundingClientRect().width < 0.9 * rowWidth) {
    findings.push('alone on a wrapped line: ' + describe(last.items[0]));
  }
}
for (const parent of new Set(all.filter(isControl).map((el) => el.parentElement))) {
  if (!parent || parent.matches('.desk-seg, .rail-tabs, .tabs, .select-sizer, .win-controls, .desk-tabs, .input')) continue;
  const items = [...parent.children].filter((el) => shown(el) && getComputedStyle(el).position !== 'absolute');
  for (let i = 1; i < items.length; i++) {
    const a = items[i - 1].getBoundingClientRect();
    const b = items[i].getBoundingClientRect();
    const sameLine = b.top < a.bottom - 2 && b.bottom > a.top + 2;
    if (sameLine && isControl(items[i - 1]) && isControl(items[i]) && b.left - a.right < 4 && b.left >= a.left) {
      findings.push('touching: ' + describe(items[i - 1]).slice(0, 50) + ' and ' + describe(items[i]).slice(0, 50));
    }
  }
}

// 6. Scrollbars drawn by the sheet: the toolkit's own overlay scrollbars take no room in the box
//    and are painted above every layer, so the scrollbars of the page beneath a dialog would show
//    through it.
for (const el of all) {
  const style = getComputedStyle(el);
  const borderX = parseFloat(style.borderLeftWidth) + parseFloat(style.borderRightWidth);
  const borderY = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
  const upDown = scrolls(style.overflowY) && el.scrollHeight > el.clientHeight + 1;
  const sideways = scrolls(style.overflowX) && el.scrollWidth > el.clientWidth + 1;
  if ((upDown && el.offsetWidth - borderX - el.clientWidth < 1) || (sideways && el.offsetHeight - borderY - el.clientHeight < 1)) {
    findings.push("a scrollbar in the toolkit's overlay: " + describe(el).slice(0, 60));
  }
}

// 7. Widgets in the sheet's look, not the toolkit's: no native selects or buttons, the red accent
//    on sliders and boxes, muted text muted, links in text told apart from it, tags on a ground.
const bodyColor = getComputedStyle(document.body).color;
for (const el of all) {
  const style = getComputedStyle(el);
  if (el.matches('select')) findings.push('a native select: ' + describe(el));
  else if (el.matches('button') && style.borderTopStyle === 'outset') findings.push("a button in the toolkit's look: " + describe(el));
  else if (el.matches('input[type=range], input[type=checkbox]:not([style*=appearance])') && style.accentColor === 'auto' && style.appearance !== 'none') findings.push("a choice in the toolkit's accent: " + describe(el));
  else if (el.matches('.muted') && style.color === bodyColor) findings.push('muted text in the full text colour: ' + describe(el));
  else if (el.matches('.tag') && style.backgroundColor === 'rgba(0, 0, 0, 0)') findings.push('a tag without its ground: ' + describe(el));
  else if (el.matches(':is(p, .hint) a:not(.btn)')) {
    const around = getComputedStyle(el.parentElement);
    if (style.color === around.color && !style.textDecorationLine.includes('underline')) findings.push('a link that reads as plain text: ' + describe(el));
  }
}
return findings;
`;

/**
 * The room's primary action and chat input: each on the page, inside the window sideways, and
 * (with `seen`) the primary action inside the window with the page scrolled to its top; the map
 * card's heading with the map's whole name.
 */
export const roomReach = String.raw`
const seen = arguments[0];
const width = document.documentElement.clientWidth;
const height = document.documentElement.clientHeight;
const findings = [];
const scroller = document.querySelector('.desk-page');
if (scroller) scroller.scrollTop = 0;
const action = document.querySelector('.room-start, .room-ready');
const input = document.querySelector('.room-chat .chat-input input, .room-chat input, .room-chat textarea');
for (const [what, el] of [['primary action', action], ['chat input', input]]) {
  if (!el) { findings.push('no ' + what); continue; }
  const box = el.getBoundingClientRect();
  if (box.left < 0 || box.right > width) findings.push(what + ' past the window sideways');
}
// The map card's heading shows the map's whole name.
const mapName = document.querySelector('.room-map h3');
if (mapName && (mapName.scrollWidth > mapName.clientWidth + 1 || mapName.scrollHeight > mapName.clientHeight + 1)) {
  findings.push('map name cut: "' + mapName.textContent.trim() + '" (' + mapName.clientWidth + ' of ' + mapName.scrollWidth + ' px)');
}
if (seen && action) {
  const box = action.getBoundingClientRect();
  if (box.top < 0 || box.bottom > height) findings.push('primary action not seen without scrolling (' + Math.round(box.bottom) + ' > ' + height + ')');
}
return findings;
`;

/** The open dialog's actions: inside the window with the dialog scrolled to its top. */
export const dialogActionsSeen = String.raw`
const height = document.documentElement.clientHeight;
const modals = document.querySelectorAll('.modal');
const modal = modals[modals.length - 1];
if (!modal) return ['no dialog'];
modal.scrollTop = 0;
const findings = [];
for (const button of modal.querySelectorAll('.modal-actions .btn')) {
  const box = button.getBoundingClientRect();
  const outer = modal.getBoundingClientRect();
  if (box.bottom > Math.min(height, outer.bottom) + 1) findings.push('dialog action below the fold: "' + button.textContent.trim() + '"');
}
return findings;
`;
