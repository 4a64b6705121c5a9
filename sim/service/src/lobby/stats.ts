import type { Service } from '../host.js';

// The server's announcement; `updated_at` changes with every new one.
export interface Announcement {
  text: string;
  level: string;
  updated_at: number;
}

const dayMs = 24 * 3600 * 1000;

// GET /qelm/stats: players online and in a game, accounts, games of the last 24 hours, and the
// announcement when one is set.
export function serverStats(service: Service, announcement: Announcement | null): Record<string, unknown> {
  const online = new Set(service.nodes.flatMap((node) => node.sockets.all().map((c) => c.caller.userId)));
  const inGame = new Set(
    service.rooms
      .all()
      .filter((room) => room.phase === 'connecting' || room.phase === 'playing')
      .flatMap((room) => room.seats.flatMap((seat) => (seat.kind === 'human' && seat.user_id ? [seat.user_id] : []))),
  );
  return {
    online: online.size,
    in_game: inGame.size,
    registered: service.accounts.count,
    games_24h: service.stats.countSince(Date.now() - dayMs),
    ...(announcement ? { announcement } : {}),
  };
}
