// Maps in chromium against the stand-in service: uploads from the library page with progress
// and resuming after a fault, a map the service already holds, files dropped on the window,
// and a stale library answer. The page runs as in the launcher's window, with a stand-in for the
// native bridge that keeps installed maps in memory and checks their digests.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { useStack, waitFor } from './fixture.mjs';
import { registerAccount } from './harness.mjs';

const env = useStack();
const MiB = 1024 * 1024;

/** A map file of `size` bytes: a small valid map padded with comment lines. */
function mapFile(name, size) {
  const head = Buffer.from(`[Basic]\nName=${name}\n[Map]\nSize=0,0,80,60\nTheater=SNOW\n[Waypoints]\n0=20020\n1=30030\n2=40040\n`, 'latin1');
  const out = Buffer.alloc(Math.max(size, head.length), 0x41);
  head.copy(out);
  for (let at = head.length; at < out.length; at += 64) {
    out[at] = 0x0a;
    if (at + 1 < out.length) out[at + 1] = 0x3b;
  }
  return out;
}

const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');

/** The native side as the page sees it, with the map store in memory. */
const bridge = `
  window.__QELM_MAPS__ = {};
  window.__QELM_DROPPED__ = {};
  window.__QELM_LISTENERS__ = {};
  const hex = async (bytes) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', new Uint8Array(bytes)))].map((b) => b.toString(16).padStart(2, '0')).join('');
  window.__QELM__ = {
    async invoke(command, args) {
      switch (command) {
        case 'qelm_status': return { executable: true, retail: true, detail: '/games/yuri', engine_path: '/opt/qelm80z', engine_bundled: true };
        case 'qelm_autostart': return false;
        case 'qelm_has_map': return args.sha256 in window.__QELM_MAPS__;
        case 'qelm_read_map': return window.__QELM_MAPS__[args.sha256] ?? null;
        case 'qelm_install_map':
          if ((await hex(args.bytes)) !== args.sha256) throw 'map digest mismatch';
          window.__QELM_MAPS__[args.sha256] = args.bytes;
          return null;
        case 'qelm_read_dropped_map': {
          if (!/\\.(map|yrm|mpr)$/i.test(args.path)) throw 'invalid_map';
          const bytes = window.__QELM_DROPPED__[args.path];
          if (!bytes) throw 'No such file or directory (os error 2)';
          return bytes;
        }
        default: return null;
      }
    },
    listen(event, handler) {
      window.__QELM_LISTENERS__[event] = handler;
      return Promise.resolve(() => undefined);
    },
  };
`;

/** Watches the upload button's text, so short-lived progress texts are not missed. */
const progressWatch = `
  window.__QELM_PROGRESS__ = [];
  new MutationObserver(() => {
    for (const label of document.querySelectorAll('.map-upload')) {
      const text = label.textContent.trim();
      if (text.startsWith('Uploading') && window.__QELM_PROGRESS__.at(-1) !== text) window.__QELM_PROGRESS__.push(text);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
`;

/** A signed-in window of the launcher on the map library; the map calls it makes are recorded. */
async function libraryPage() {
  const session = await registerAccount(env.stack.port, 'mapper@example.com', 'Mapper', 'password1');
  const page = await env.context.newPage();
  await page.addInitScript(bridge);
  await page.addInitScript(progressWatch);
  await page.addInitScript((record) => localStorage.setItem('qelm.session', JSON.stringify(record)), {
    token: session.token,
    refresh: session.refresh_token,
    remember: true,
  });
  const calls = [];
  page.on('request', (request) => {
    const match = /\/v2\/rpc\/(map\.[a-z]+)/.exec(request.url());
    if (!match) return;
    const payload = JSON.parse(JSON.parse(request.postData() ?? '""') || '{}');
    calls.push(match[1] === 'map.chunk' ? `map.chunk ${payload.offset}` : match[1]);
  });
  await page.goto(`${env.stack.pageUrl}/maps`);
  await page.locator('.library-tools').waitFor();
  return { page, calls };
}

const installed = (page) => page.evaluate(() => Object.keys(window.__QELM_MAPS__));
const toasts = (page) => page.locator('.toast').allTextContents();

describe('map uploads', () => {
  test('a 2.5 MiB map uploads with progress and, after a failed chunk, resumes where the service stopped', async () => {
    const bytes = mapFile('Glacier Pass', 2.5 * MiB);
    await env.stack.control('PUT', '/maps/faults', { fail_chunk_at: MiB });
    const { page, calls } = await libraryPage();
    const file = { name: 'glacier.map', mimeType: 'application/octet-stream', buffer: bytes };
    await page.setInputFiles('.library-tools input[type=file]', file);
    await page.locator('.toast').first().waitFor();
    await waitFor('the upload button back', async () => (await page.locator('.map-upload').textContent()).trim() === 'Upload custom map');
    assert.deepEqual(calls, ['map.library', 'map.begin', 'map.chunk 0', 'map.chunk 1048576']);
    assert.deepEqual(await installed(page), []);
    assert.deepEqual(await page.evaluate(() => window.__QELM_PROGRESS__), ['Uploading… 0%', 'Uploading… 40%']);

    calls.length = 0;
    await page.evaluate(() => (window.__QELM_PROGRESS__ = []));
    await page.setInputFiles('.library-tools input[type=file]', file);
    await page.getByText('“\u2068Glacier Pass\u2069” uploaded').waitFor();
    assert.deepEqual(calls.slice(0, 2), ['map.begin', 'map.chunk 2097152']);
    assert.deepEqual(await page.evaluate(() => window.__QELM_PROGRESS__), ['Uploading… 0%', 'Uploading… 80%', 'Uploading… 100%']);
    assert.deepEqual(await installed(page), [digest(bytes)]);
    // The library turns to the user's uploads with the new map selected.
    await page.getByRole('dialog', { name: 'Glacier Pass' }).waitFor();
    assert.equal(await page.locator('.desk-seg .on').textContent(), 'My uploads');
    assert.deepEqual(env.stack.problems, []);
  });

  test('a map the service already holds sends only begin, and is installed', async () => {
    const bytes = mapFile('Known Ground', 300000);
    await env.stack.control('POST', '/maps', { data: bytes.toString('base64'), public: true });
    const { page, calls } = await libraryPage();
    await page.setInputFiles('.library-tools input[type=file]', { name: 'known.map', mimeType: 'application/octet-stream', buffer: bytes });
    await page.getByText('“\u2068Known Ground\u2069” uploaded').waitFor();
    assert.deepEqual(calls.filter((c) => c !== 'map.library'), ['map.begin']);
    assert.deepEqual(await installed(page), [digest(bytes)]);
  });

  test('files dropped on the window upload one after the other; a wrong one says why', async () => {
    const first = mapFile('Dropped One', 5000);
    const second = mapFile('Dropped Two', 9000);
    const { page, calls } = await libraryPage();
    await page.evaluate(
      ([a, b]) => {
        window.__QELM_DROPPED__['C:\\maps\\one.map'] = a;
        window.__QELM_DROPPED__['/home/u/two.yrm'] = b;
      },
      [[...first], [...second]],
    );
    await page.evaluate(() => {
      const fire = (name, payload) => window.__QELM_LISTENERS__[`shell://${name}`]({ event: name, payload });
      fire('drag-enter', null);
      fire('drag-drop', { paths: ['C:\\maps\\one.map', '/home/u/readme.txt', '/home/u/two.yrm'], position: { x: 5, y: 5 } });
    });
    await page.getByText('\u2068readme.txt\u2069: Invalid map').waitFor();
    await waitFor('both maps installed', async () => (await installed(page)).length === 2);
    assert.deepEqual((await installed(page)).sort(), [digest(first), digest(second)].sort());
    assert.deepEqual(calls.filter((c) => c.startsWith('map.chunk')), ['map.chunk 0', 'map.chunk 0']);
    assert.ok((await toasts(page)).some((text) => text.includes('“\u2068Dropped Two\u2069” uploaded')));
  });
});

describe('the library', () => {
  test('an answer that arrives after a newer request is dropped', async () => {
    await env.stack.control('POST', '/maps', { name: 'Official Peak', official: true, plays: 3 });
    await env.stack.control('POST', '/maps', { name: 'Player Canyon', public: true, plays: 9 });
    await env.stack.control('POST', '/faults', { method: 'POST', path: '/v2/rpc/map.library', delay_ms: 1500, times: 1 });
    const { page } = await libraryPage();
    await page.locator('.desk-seg button', { hasText: 'Official' }).click();
    await page.locator('.library-card', { hasText: 'Official Peak' }).waitFor();
    await page.waitForTimeout(2000);
    assert.deepEqual(await page.locator('.library-card strong').allTextContents(), ['Official Peak']);
    assert.equal(await page.locator('.library-total').textContent(), '1 map');
  });
});
