// What every page test against the stand-in service starts from: one stack for the file, and
// for each test a service reset to empty and a fresh browser profile.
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
