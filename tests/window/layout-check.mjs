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

// 2. Buttons, fields and tabs whole inside every container that clips them (a container that
//    scrolls up and down may hold them below its fold: they are reachable).
const controls = all.filter((el) => el.matches('button, input:not([type=checkbox]):not([type=radio]):not([type=range]), select, textarea, [role=tab], a.btn, label.input, .start-marker'));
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
return findings;
`;

/**
 * The room's primary action and chat input: each on the page, inside the window sideways, and
 * (with `seen`) the primary action inside the window with the page scrolled to its top.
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

/**
 * The scrollbar strips of the containers beneath an open dialog (beside it, where the dialog
 * does not cover them), as window rectangles: under the backdrop they must look as dim as it.
 */
export const stripsBeneathDialog = String.raw`
const backdrop = document.querySelector('.modal-backdrop, .settings-backdrop');
if (!backdrop) return [];
const modals = [...document.querySelectorAll('.modal, .settings-window')].map((m) => m.getBoundingClientRect());
const strips = [];
for (const el of document.querySelectorAll('body *')) {
  if (backdrop.contains(el)) continue;
  const style = getComputedStyle(el);
  if (!(style.overflowY === 'auto' || style.overflowY === 'scroll') || el.scrollHeight <= el.clientHeight + 1) continue;
  const box = el.getBoundingClientRect();
  const left = box.left + el.clientLeft + el.clientWidth;
  const right = box.right - parseFloat(style.borderRightWidth);
  if (right - left < 2 || box.height < 20) continue;
  if (modals.some((m) => left < m.right && right > m.left)) continue;
  const top = Math.max(0, box.top);
  const bottom = Math.min(document.documentElement.clientHeight, box.bottom);
  if (bottom - top < 20) continue;
  strips.push({ x: Math.round(left), y: Math.round(top), width: Math.round(right - left), height: Math.round(bottom - top) });
}
return strips;
`;
