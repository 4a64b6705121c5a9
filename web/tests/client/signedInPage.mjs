// A page as in the launcher's window, signed in: a ready game install behind a stand-in native
// bridge, and a way to reach the page's stores.
import { waitFor } from './fixture.mjs';

/** A store of the page, reached through the page's application (the test reads and drives it). */
export const inPage = (id) => `document.querySelector('#app')?.__vue_app__?.config.globalProperties.$pinia._s.get('${id}')`;

/** The native side as the page sees it: the game is installed, other commands answer nothing. */
const installedBridge = `
  window.__QELM__ = {
    async invoke(command) {
      if (command === 'qelm_status') return { executable: true, retail: true, detail: '/games/yuri', engine_path: '/opt/qelm80z', engine_bundled: true };
      return null;
    },
    listen: () => Promise.resolve(() => undefined),
  };
`;

/** A new page of the stack's current profile, signed in as Commander, in the lobby and online. */
export async function signedInPage(env) {
  const page = await env.context.newPage();
  await page.addInitScript(installedBridge);
  await page.goto(`${env.stack.pageUrl}/login`);
  await page.fill('#auth-account', 'Commander');
  await page.fill('#auth-password', 'password1');
  await page.click('button[type=submit]');
  await page.waitForURL(`${env.stack.pageUrl}/lobby`);
  await waitFor('the page online', () => page.evaluate(`${inPage('session')}?.status === 'online'`));
  return page;
}
