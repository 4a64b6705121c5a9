import { invalidRequest } from '../errors.js';
import { ok, readFields, type Router } from '../http/router.js';
import type { Matchmaker } from './matchmaker.js';

// Test controls of the matchmaker: its timings and faults, and the tickets waiting.
export function registerMatchmakerControls(router: Router, matchmaker: Matchmaker): void {
  const whole = (value: unknown): number | undefined => {
    if (value === undefined) return undefined;
    if (typeof value !== 'number' || !Number.isInteger(value) || value < 0) throw invalidRequest();
    return value;
  };
  const flag = (value: unknown): boolean | undefined => {
    if (value === undefined) return undefined;
    if (typeof value !== 'boolean') throw invalidRequest();
    return value;
  };

  router.add('PUT', '/__test/matchmaker', async (request) => {
    const body = await readFields(request);
    const changes = { acceptMs: whole(body.accept_ms), intervalMs: whole(body.interval_ms), omitMatchId: flag(body.omit_match_id), draining: flag(body.draining) };
    for (const [key, value] of Object.entries(changes)) if (value !== undefined) Object.assign(matchmaker.settings, { [key]: value });
    const s = matchmaker.settings;
    return ok({ accept_ms: s.acceptMs, interval_ms: s.intervalMs, omit_match_id: s.omitMatchId, draining: s.draining });
  });

  router.add('GET', '/__test/matchmaker', () => ok({ tickets: matchmaker.waiting() }));
}
