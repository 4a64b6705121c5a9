// Debian's chromium as a browser-based shell: one app-mode window on a URL, with its own
// profile folder, driven through its DevTools protocol (for the probe and a clean close).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import WebSocket from '../../web/node_modules/ws/wrapper.mjs';
import { chromiumArgs } from '../../web/tests/e2e/browser.mjs';

const binary = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

class Connection {
  constructor(socket) {
    this.socket = socket;
    this.next = 0;
    this.waiting = new Map();
    socket.on('message', (data) => {
      const message = JSON.parse(data.toString());
      const answer = this.waiting.get(message.id);
      if (!answer) return;
      this.waiting.delete(message.id);
      if (message.error) answer.reject(new Error(message.error.message));
      else answer.resolve(message.result);
    });
    socket.on('close', () => {
      for (const { reject } of this.waiting.values()) reject(new Error('the DevTools connection closed'));
      this.waiting.clear();
    });
  }

  static async open(url) {
    const socket = new WebSocket(url, { perMessageDeflate: false });
    await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
    return new Connection(socket);
  }

  send(method, params = {}) {
    const id = ++this.next;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  close() { this.socket.close(); }
}

export class AppWindow {
  /** Starts chromium with `--app=<url>` on the profile folder. */
  static start(url, profile) {
    const child = spawn(binary, [
      ...chromiumArgs, `--user-data-dir=${profile}`, '--remote-debugging-port=0', '--no-default-browser-check',
      '--password-store=basic', '--window-size=1280,800', `--app=${url}`,
    ], { stdio: ['ignore', 'ignore', 'ignore'] });
    return new AppWindow(child, profile, url);
  }

  constructor(child, profile, url) {
    this.child = child;
    this.profile = profile;
    this.origin = new URL(url).origin;
    this.exited = new Promise((resolve) => child.once('exit', resolve));
  }

  get pid() { return this.child.pid; }

  async #port() {
    const file = path.join(this.profile, 'DevToolsActivePort');
    for (let i = 0; i < 600; i++) {
      try {
        const [port, browserPath] = fs.readFileSync(file, 'utf8').split('\n');
        if (port && browserPath) return { port, browserPath };
      } catch { /* not written yet */ }
      await sleep(10);
    }
    throw new Error('chromium did not open its DevTools port');
  }

  /** The connection to the app's page, once chromium lists it. */
  async page() {
    if (this.pageConnection) return this.pageConnection;
    const { port } = await this.#port();
    for (let i = 0; i < 600; i++) {
      const targets = await fetch(`http://127.0.0.1:${port}/json/list`).then((r) => r.json()).catch(() => []);
      const target = targets.find((t) => t.type === 'page' && t.url.startsWith(this.origin));
      if (target) return (this.pageConnection = await Connection.open(target.webSocketDebuggerUrl));
      await sleep(10);
    }
    throw new Error('chromium shows no page of the app');
  }

  /** The value of a script expression in the page (awaited when it is a promise). */
  async evaluate(expression) {
    const page = await this.page();
    const { result, exceptionDetails } = await page.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  /** Closes the browser as its window's close would, so that the profile is written out. */
  async close() {
    const { port, browserPath } = await this.#port();
    this.pageConnection?.close();
    const browser = await Connection.open(`ws://127.0.0.1:${port}${browserPath}`);
    await browser.send('Browser.close').catch(() => undefined);
    await Promise.race([this.exited, sleep(10000)]);
    if (this.child.exitCode === null) this.kill();
    await this.exited;
  }

  kill() { this.child.kill('SIGKILL'); }
}
