// The stand-in game service for window tests: started and stopped as a process of its own (so a
// test can stop it hard and start it again on the same port), its REST calls, and a second
// player on a raw socket.
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocket } from '../../sim/service/node_modules/ws/wrapper.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceDir = path.resolve(here, '../../sim/service');
export const serviceUrl = 'http://127.0.0.1:7350';
const serverKey = `Basic ${Buffer.from('kqz-tenant-wmb:').toString('base64')}`;

/** Starts the service on 127.0.0.1:7350 with test control and `args`; resolves once it is ready. */
export async function startService(args = []) {
  const child = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', '7350', '--test-control', ...args], {
    // A process group of its own: tsx runs the service in a child process, and a hard stop must
    // reach that one too.
    cwd: serviceDir, stdio: ['ignore', 'pipe', 'inherit'], detached: true,
  });
  await new Promise((resolve, reject) => {
    let seen = '';
    const onExit = (code) => reject(new Error(`the service ended with ${code}: ${seen}`));
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('service ready')) {
        child.off('exit', onExit);
        resolve();
      }
    });
    child.once('exit', onExit);
  });
  child.stdout.resume();
  return child;
}

/** Ends the service's processes with `signal` and waits until its port is free. */
export async function stopService(child, signal = 'SIGTERM') {
  if (child.exitCode === null && child.signalCode === null) {
    const gone = new Promise((resolve) => child.once('exit', resolve));
    try { process.kill(-child.pid, signal); } catch { /* already gone */ }
    await gone;
  }
  for (let i = 0; i < 100 && !(await portFree(7350)); i++) await new Promise((resolve) => setTimeout(resolve, 50));
}

function portFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

/** A REST call: with a bearer token when given, else with the server key. */
export async function rest(method, route, { token, body } = {}) {
  const response = await fetch(`${serviceUrl}${route}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: token ? `Bearer ${token}` : serverKey },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${await response.text()}`);
  return response.json();
}

/** Registers an account; answers its session with the user id. */
export async function register(email, username) {
  const session = await rest('POST', `/v2/account/authenticate/email?create=true&username=${username}&`, { body: { email, password: 'password1' } });
  return { ...session, id: JSON.parse(Buffer.from(session.token.split('.')[1], 'base64url').toString()).uid };
}

/** A second player on a raw socket: room ops out, room states in. */
export async function roomBot(token) {
  const ws = new WebSocket(`ws://127.0.0.1:7350/ws?lang=en&status=true&token=${encodeURIComponent(token)}`);
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
  ws.on('error', () => { /* the service may be stopped under it */ });
  const states = [];
  const waiting = new Map();
  let cid = 0;
  let matchId = '';
  ws.on('message', (data) => {
    const message = JSON.parse(data.toString());
    if (message.match_data?.op_code === '100') states.push(JSON.parse(Buffer.from(message.match_data.data, 'base64').toString()));
    waiting.get(message.cid)?.(message);
  });
  return {
    states,
    async join(id, build) {
      matchId = id;
      const answer = await new Promise((resolve) => {
        const key = String(++cid);
        waiting.set(key, resolve);
        ws.send(JSON.stringify({ cid: key, match_join: { match_id: id, metadata: { build, password: '' } } }));
      });
      if (answer.error) throw new Error(`join refused: ${answer.error.message}`);
    },
    send(op, payload) {
      ws.send(JSON.stringify({ match_data_send: { match_id: matchId, op_code: String(op), data: Buffer.from(JSON.stringify(payload)).toString('base64'), presences: [], reliable: true } }));
    },
    close: () => ws.close(),
  };
}
