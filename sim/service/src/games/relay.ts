import { bearerToken } from '../http/auth-header.js';
import { ok, readFields, type HttpReply, type Router } from '../http/router.js';
import { relayPath } from './spawn.js';
import type { GameStore } from './store.js';

// The relay service of relay games, served on each node's own origin under /relay: the engine
// and the page reach it with the player's relay token as bearer token.

const refuse = (status: number, error: string): HttpReply => ({ status, body: { error } });

export function registerRelayRoutes(router: Router, games: GameStore): void {
  router.add('GET', `${relayPath}/v1/events`, (request) => {
    const owner = games.byRelayToken(bearerToken(request.headers.authorization));
    if (!owner) return refuse(401, 'unauthorized');
    owner.game.keepAlives++;
    return ok({ events: [] });
  });

  router.add('POST', `${relayPath}/v1/commands`, async (request) => {
    const owner = games.byRelayToken(bearerToken(request.headers.authorization));
    if (!owner) return refuse(401, 'unauthorized');
    const body = await readFields(request);
    const payload = body.payload;
    if (typeof body.request_id !== 'string' || body.operation !== 'finish' || typeof payload !== 'object' || payload === null) {
      return refuse(400, 'invalid_command');
    }
    const fields = payload as Record<string, unknown>;
    if (fields.match_id !== owner.game.matchId) return refuse(403, 'wrong_match');
    const { game, userId } = owner;
    // A command sent again with the same request id is answered without being applied twice.
    if (!game.finishReports.some((r) => r.request_id === body.request_id)) {
      game.finishReports.push({ user_id: userId, request_id: body.request_id, payload: fields });
      if (typeof fields.result === 'string') game.done.add(userId);
      games.changed(game);
    }
    return ok({ accepted: true });
  });
}
