// The stand-in game service for benchmarks: started on 127.0.0.1:7350 with its test
// controls, a signed-up user, and a crowd of rooms and lobby chat lines from
// sim/service/src/crowd (see sim/service/README.md).
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const serviceDir = fileURLToPath(new URL('../../sim/service', import.meta.url));
export const serviceUrl = 'http://127.0.0.1:7350';
const serverKey = `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}`;

async function call(method, route, { token, body } = {}) {
  const response = await fetch(`${serviceUrl}${route}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: token ? `Bearer ${token}` : serverKey },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${await response.text()}`);
  return response.json();
}

export async function startService() {
  const child = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', '7350', '--test-control'], {
    cwd: serviceDir, stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => { seen += chunk; if (seen.includes('service ready')) resolve(); });
    child.once('exit', (code) => reject(new Error(`the service ended with ${code}: ${seen}`)));
  });
  child.stdout.resume();
  return {
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    },
  };
}

/** A new account; answers the stored sign-in the page keeps under `qelm.session`. */
export async function signUp(name) {
  const session = await call('POST', `/v2/account/authenticate/email?create=true&username=${name}&`,
    { body: { email: `${name}@example.com`, password: 'password1' } });
  return JSON.stringify({ token: session.token, refresh: session.refresh_token, remember: true });
}

/** `count` open rooms of the crowd on one catalogue map, for the launcher's `build`. */
export async function seedRooms(count, build) {
  await call('POST', '/__test/maps', { body: { name: 'Snow Pass', players: 8, official: true } });
  const { rooms } = await call('POST', '/__test/crowd/rooms', { body: { count, build } });
  return rooms.length;
}

/** `count` lines in the lobby chat, `rate` a second; resolves once all are sent. */
export async function sayInLobby(count, rate = 200) {
  // The progress counts the lines of the latest call.
  await call('POST', '/__test/crowd/chat', { body: { count, rate } });
  for (let i = 0; i < 200; i++) {
    if ((await call('GET', '/__test/crowd')).chat_lines >= count) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the crowd did not finish its chat lines');
}
