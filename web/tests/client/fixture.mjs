// What every page test against the stand-in service starts from: one stack for the file, for
// each test a service reset to empty and a fresh browser profile; and a way to wait for the service.
import { after, before, beforeEach } from 'node:test';
import { startStack } from './harness.mjs';

/** Registers the hooks; the returned object holds the stack and the current test's profile. */
export function useStack() {
  const env = { stack: undefined, context: undefined };

  before(async () => {
    env.stack = await startStack();
  });

  after(async () => {
    await env.stack?.stop();
  });

  beforeEach(async () => {
    await env.stack.control('POST', '/reset');
    await env.context?.close();
    env.context = await env.stack.profile();
  });

  return env;
}

/** Polls `check` every 100 ms until it returns something truthy, and returns that. */
export async function waitFor(what, check, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}
