// The page against the stand-in game service in Debian's chromium: the service with test
// control on a free port (two nodes, 127.0.0.1 and 127.0.0.2), the page built for that port and
// served with the launcher's policy (its addresses swapped for the test's), and a browser.
// A run of many files builds the page once (preparePage.mjs) and names it and its port in
// QELM_CLIENT_PAGE and QELM_CLIENT_PORT; a file run alone builds its own.
import { spawn, execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, '../..');
const serviceDir = path.resolve(webDir, '../sim/service');

function bindable(host, port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, host, () => server.close(() => resolve(true)));
  });
}

/** A port free on both node addresses. */
export async function freePort() {
  for (let i = 0; i < 50; i++) {
    const port = await new Promise((resolve) => {
      const server = net.createServer();
      server.listen(0, '127.0.0.1', () => {
        const { port: p } = server.address();
        server.close(() => resolve(p));
      });
    });
    if (await bindable('127.0.0.2', port)) return port;
  }
  throw new Error('no free port on 127.0.0.1 and 127.0.0.2');
}

async function startService(port) {
  const tsx = path.join(serviceDir, 'node_modules/.bin/tsx');
  const child = spawn(tsx, ['src/main.ts', '--host', '127.0.0.1', '--port', String(port), '--nodes', '2', '--test-control'], {
    cwd: serviceDir,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`the service did not start: ${seen}`)), 20000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('service ready')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once('exit', (code) => reject(new Error(`the service ended with ${code}: ${seen}`)));
  });
  child.stdout.resume();
  return child;
}

export function buildPage(port, outDir) {
  execFileSync(path.join(webDir, 'node_modules/.bin/vite'), ['build', '--mode', 'local-service', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: webDir,
    stdio: ['ignore', 'ignore', 'inherit'],
    env: {
      ...process.env,
      VITE_NAKAMA_HOST: '127.0.0.1',
      VITE_NAKAMA_PORT: String(port),
      VITE_NAKAMA_SSL: 'false',
      VITE_NODES_URL: `http://127.0.0.1:${port}/nodes.json`,
    },
  });
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png', '.jpg': 'image/jpeg', '.json': 'application/json', '.woff2': 'font/woff2' };

/** The launcher's policy with the test service's addresses, a style nonce and the inline
 * scripts' hashes, as the launcher's asset server serves its pages. */
function policyFor(html, port, nonce) {
  const hashes = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => `'sha256-${createHash('sha256').update(m[1]).digest('base64')}'`);
  const service = [1, 2].flatMap((n) => [`http://127.0.0.${n}:${port}`, `ws://127.0.0.${n}:${port}`]).join(' ');
  const images = [1, 2].map((n) => `http://127.0.0.${n}:${port}`).join(' ');
  return [
    "default-src 'self'",
    `connect-src 'self' https: wss: ${service}`,
    `img-src 'self' data: https: ${images}`,
    `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`,
    `script-src 'self' ${hashes.join(' ')}`,
  ].join('; ');
}

function servePage(dist, port) {
  const index = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://page.invalid');
    const file = path.join(dist, path.normalize(url.pathname));
    if (file.startsWith(dist + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile() && !file.endsWith('index.html')) {
      response.setHeader('Content-Type', types[path.extname(file)] ?? 'application/octet-stream');
      response.end(fs.readFileSync(file));
      return;
    }
    const nonce = randomBytes(16).toString('base64');
    const html = index.replaceAll('__QELM_STYLE_NONCE__', nonce);
    response.setHeader('Content-Type', 'text/html');
    response.setHeader('Content-Security-Policy', policyFor(html, port, nonce));
    response.end(html);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/** Waits until the previous file's service has let go of the shared port. */
async function portReleased(port) {
  const deadline = Date.now() + 20000;
  while (!((await bindable('127.0.0.1', port)) && (await bindable('127.0.0.2', port)))) {
    if (Date.now() > deadline) throw new Error(`port ${port} is still in use`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** The page and its port: the run's shared build, or one of this file's own. */
async function pageForFile() {
  const shared = process.env.QELM_CLIENT_PAGE;
  if (shared) {
    const port = Number(process.env.QELM_CLIENT_PORT);
    await portReleased(port);
    return { port, dist: path.resolve(shared), own: false };
  }
  const port = await freePort();
  const dist = fs.mkdtempSync(path.join(os.tmpdir(), 'qelm-client-page-'));
  buildPage(port, dist);
  return { port, dist, own: true };
}

export async function startStack() {
  const { port, dist, own } = await pageForFile();
  const service = await startService(port);
  const server = await servePage(dist, port);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const pageUrl = `http://127.0.0.1:${server.address().port}`;
  const problems = [];

  /** A test-control call on node 1 or 2. */
  async function control(method, route, body, node = 1) {
    const response = await fetch(`http://127.0.0.${node}:${port}/__test${route}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} /__test${route}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  /** A browser profile (shared storage between its pages, like the windows of one program). */
  async function profile() {
    const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
    await context.addInitScript(() => {
      if (location.protocol === 'http:') localStorage.setItem('qelm.locale', 'en');
    });
    context.on('page', (page) => {
      page.on('console', (message) => {
        if (message.type() === 'error' && /Content Security Policy|Refused to/.test(message.text())) problems.push(message.text());
      });
      page.on('pageerror', (error) => problems.push(String(error)));
    });
    return context;
  }

  async function stop() {
    await browser.close().catch(() => undefined);
    server.close();
    service.kill('SIGTERM');
    if (own) fs.rmSync(dist, { recursive: true, force: true });
  }

  return { port, pageUrl, control, profile, problems, stop };
}

/** Registers an account through the service's REST API, as another client would. */
export async function registerAccount(port, email, username, password) {
  const response = await fetch(`http://127.0.0.1:${port}/v2/account/authenticate/email?create=true&username=${encodeURIComponent(username)}&`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}` },
    body: JSON.stringify({ email, password }),
  });
  if (!response.ok) throw new Error(`registration failed: ${response.status} ${await response.text()}`);
  return response.json();
}
