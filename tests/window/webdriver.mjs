// A small client of the W3C WebDriver HTTP API for WebKitWebDriver, enough to
// drive the launcher's real window: sessions, navigation, frames and scripts.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class Driver {
  static async start(env = process.env) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'inherit'] });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    for (let i = 0; i < 100; i++) {
      try {
        await driver.request('GET', '/status');
        return driver;
      } catch {
        await sleep(50);
      }
    }
    child.kill();
    throw new Error('WebKitWebDriver did not start');
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
    this.session = null;
  }

  async request(method, path, body, timeoutMs = 30000) {
    const response = await fetch(this.base + path, {
      method,
      signal: AbortSignal.timeout(timeoutMs),
      headers: body ? { 'content-type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    const data = await response.json();
    if (!response.ok) {
      const error = new Error(`${method} ${path}: ${data.value?.error}: ${data.value?.message}`);
      error.webdriver = data.value?.error;
      throw error;
    }
    return data.value;
  }

  async newSession(binary, args) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    this.session = value.sessionId;
    return value;
  }

  call(method, path, body, timeoutMs) {
    return this.request(method, `/session/${this.session}${path}`, body, timeoutMs);
  }

  url() { return this.call('GET', '/url'); }
  navigate(url, timeoutMs) { return this.call('POST', '/url', { url }, timeoutMs); }
  execute(script, args = []) { return this.call('POST', '/execute/sync', { script, args }); }
  executeAsync(script, args = []) { return this.call('POST', '/execute/async', { script, args }); }
  switchToFrame(id) { return this.call('POST', '/frame', { id }); }
  switchToParent() { return this.call('POST', '/frame/parent', {}); }

  // The page's bridge: {ok: value} or {error: text}.
  invoke(command, args) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__QELM__.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: value === undefined ? 'undefined' : value }),
         (error) => done({ error: typeof error === 'string' ? error : 'not a string: ' + String(error) }));`,
      [command, args ?? {}]);
  }

  async waitFor(predicate, what, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      try {
        last = await predicate();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what} (last: ${last})`);
  }

  async stop() {
    if (this.session) {
      try { await this.call('DELETE', ''); } catch { /* the program may be gone already */ }
      this.session = null;
    }
    this.child.kill();
  }
}
