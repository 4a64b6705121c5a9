// The stand-in game service for benchmarks: started on 127.0.0.1:7350 with its test
// controls, a signed-up user, and a crowd of rooms and lobby chat lines from
// sim/service/src/crowd (see sim/service/README.md).
import { control, rest, startService as startStandIn, stopService } from '../../tests/window/stack.mjs';

/** The stand-in on 127.0.0.1:7350 with its test controls; `stop` waits for it to end. */
export async function startService() {
  const child = await startStandIn([], { stoppable: true });
  return { stop: () => stopService(child) };
}

/** A new account; answers the stored sign-in the page keeps under `qelm.session`. */
export async function signUp(name) {
  const session = await rest('POST', `/v2/account/authenticate/email?create=true&username=${name}&`,
    { body: { email: `${name}@example.com`, password: 'password1' } });
  return JSON.stringify({ token: session.token, refresh: session.refresh_token, remember: true });
}

/** `count` open rooms of the crowd on one catalogue map, for the launcher's `build`. */
export async function seedRooms(count, build) {
  await control('POST', '/maps', { name: 'Snow Pass', players: 8, official: true });
  const { rooms } = await control('POST', '/crowd/rooms', { count, build });
  return rooms.length;
}

/** `count` lines in the lobby chat, `rate` a second; resolves once all are sent. */
export async function sayInLobby(count, rate = 200) {
  // The progress counts the lines of the latest call.
  await control('POST', '/crowd/chat', { count, rate });
  for (let i = 0; i < 200; i++) {
    if ((await control('GET', '/crowd')).chat_lines >= count) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the crowd did not finish its chat lines');
}
