import { invalidRequest } from '../errors.js';
import type { Service } from '../host.js';
import { notFound, ok, readFields } from '../http/router.js';
import { CrowdSocial } from './friends.js';
import { CrowdAccounts } from './members.js';
import { CrowdRooms } from './rooms.js';

const limits = { rooms: 2000, friends: 500, rate: 1000, seconds: 600, lines: 100000 } as const;

function whole(value: unknown, min: number, max: number, fallback?: number): number {
  if (value === undefined && fallback !== undefined) return fallback;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) throw invalidRequest();
  return value;
}

function text(value: unknown, fallback: string): string {
  if (value === undefined) return fallback;
  if (typeof value !== 'string' || value === '') throw invalidRequest();
  return value;
}

// Test controls of a crowd: many rooms with a busy room-list stream, many friends whose presence
// changes, direct messages and public chat lines; and the crowd's leaving.
export function registerCrowd(service: Service): void {
  const accounts = new CrowdAccounts(service);
  const rooms = new CrowdRooms(service, accounts);
  const social = new CrowdSocial(service, accounts);
  const routes = service.controlRoutes;
  const progress = () => ({ ...rooms.progress(), ...social.progress() });

  // {count, build?, seed?}: opens rooms on maps of the catalogue; answers {rooms: [ids]}.
  routes.add('POST', '/__test/crowd/rooms', async (request) => {
    const body = await readFields(request);
    const count = whole(body.count, 1, limits.rooms);
    const build = text(body.build, service.config.allowed_builds?.[0] ?? 'crowd');
    const opened = rooms.seed({ count, build, seed: whole(body.seed, 0, 2 ** 31, 1) });
    if (opened.length === 0) throw invalidRequest();
    return ok({ rooms: opened });
  });

  // {rate, seconds, seed?}: label changes of the crowd's rooms.
  routes.add('POST', '/__test/crowd/stream', async (request) => {
    const body = await readFields(request);
    const total = rooms.startStream(whole(body.rate, 1, limits.rate), whole(body.seconds, 1, limits.seconds), whole(body.seed, 0, 2 ** 31, 2));
    return ok({ updates: total });
  });

  // {user (id or user name), count}: new mutual friends of the user; answers {friends: [{id, username}]}.
  routes.add('POST', '/__test/crowd/friends', async (request) => {
    const body = await readFields(request);
    const key = text(body.user, '');
    const user = service.accounts.get(key) ?? service.accounts.byUsername(key);
    if (!user) return notFound();
    const made = social.befriend(user, whole(body.count, 1, limits.friends));
    return ok({ friends: made.map((account) => ({ id: account.id, username: account.username })) });
  });

  // {rate, seconds, seed?}: the friends come online, then change their status.
  routes.add('POST', '/__test/crowd/presence', async (request) => {
    const body = await readFields(request);
    const total = await social.startPresence(whole(body.rate, 1, limits.rate), whole(body.seconds, 1, limits.seconds), whole(body.seed, 0, 2 ** 31, 3), () => rooms.openIds());
    return ok({ changes: total });
  });

  // {count, rate?, seed?}: direct messages from random friends to the user.
  routes.add('POST', '/__test/crowd/messages', async (request) => {
    const body = await readFields(request);
    const count = whole(body.count, 1, limits.lines);
    await social.startMessages(count, whole(body.rate, 1, limits.rate, 50), whole(body.seed, 0, 2 ** 31, 4));
    return ok({ messages: count });
  });

  // {count, rate?, channel?, seed?}: lines in a public chat channel (default "lobby.global").
  routes.add('POST', '/__test/crowd/chat', async (request) => {
    const body = await readFields(request);
    const count = whole(body.count, 1, limits.lines);
    await social.startChat(count, whole(body.rate, 1, limits.rate, 50), text(body.channel, 'lobby.global'), whole(body.seed, 0, 2 ** 31, 5));
    return ok({ lines: count });
  });

  routes.add('GET', '/__test/crowd', () => ok(progress()));

  // The crowd leaves: its rooms close and its members' sockets close.
  routes.add('POST', '/__test/crowd/end', async () => {
    rooms.end();
    await social.end();
    return ok(progress());
  });

  service.resetHooks.push(() => {
    rooms.forget();
    social.forget();
    accounts.forget();
  });
}
