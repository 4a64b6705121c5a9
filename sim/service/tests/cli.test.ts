import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { parseSettings } from '../src/settings.js';
import { call } from './helpers.js';

const root = fileURLToPath(new URL('..', import.meta.url));

describe('command line', () => {
  it('reads the flags and refuses bad ones', () => {
    const parsed = parseSettings(['--host', '127.0.0.3', '--port', '7400', '--nodes', '3', '--accounts-file', 'a.json', '--state-dir', 'kept', '--test-control'], {});
    assert.equal(parsed.help, false);
    if (parsed.help) return;
    assert.deepEqual(
      [parsed.settings.host, parsed.settings.port, parsed.settings.nodeCount, parsed.settings.accountsFile, parsed.settings.stateDir, parsed.settings.testControl],
      ['127.0.0.3', 7400, 3, 'a.json', 'kept', true],
    );
    const defaults = parseSettings([], { QELM_SESSION_KEY: 'from-env' });
    assert.ok(!defaults.help && defaults.settings.sessionKey === 'from-env' && defaults.settings.port === 7350 && !defaults.settings.testControl);
    const rules = parseSettings(['--token-seconds', '90', '--refresh-seconds', '4000', '--auth-answers', 'server', '--single-socket', 'false', '--room-relay', 'ini'], {});
    assert.ok(!rules.help);
    if (rules.help) return;
    assert.deepEqual(
      [rules.settings.tokenSeconds, rules.settings.refreshSeconds, rules.settings.authAnswers, rules.settings.singleSocket, rules.settings.roomRelay],
      [90, 4000, 'server', false, 'ini'],
    );
    for (const args of [['--auth-answers', 'lenient'], ['--single-socket', 'no'], ['--room-relay', 'tcp'], ['--token-seconds', '0'], ['--port', 'x'], ['--port', '70000'], ['--nodes', '0'], ['--nodes', '2', '--host', 'localhost'], ['--bogus']]) {
      assert.throws(() => parseSettings(args, {}), Error, args.join(' '));
    }
  });

  it('starts the nodes, says where they listen, and stops on SIGTERM', async () => {
    const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts', '--port', '0', '--nodes', '2'], { cwd: root, stdio: ['ignore', 'pipe', 'inherit'] });
    const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
    const urls: string[] = [];
    for await (const line of createInterface({ input: child.stdout })) {
      const found = /^node (node-\d) listening on (http:\/\/\S+)$/.exec(line);
      if (found) urls.push(found[2]!);
      if (line === 'service ready') break;
    }
    assert.equal(urls.length, 2);
    const listed = await call(urls[1]!, 'GET', '/qelm/nodes');
    assert.deepEqual(
      listed.body.nodes.map((n: { url: string }) => n.url),
      urls,
    );
    child.kill('SIGTERM');
    assert.equal(await exited, 0);
  });
});
