import type { ServiceNode } from '../host.js';
import { playOutSteering } from './playOut.js';
import type { Game } from './store.js';

// What the service answers game.spawn with: the spawn description of one player, and the relay
// credentials when the service relays the game.

export const relayPath = '/relay';

export function relayCredentialsOf(game: Game, userId: string, node: ServiceNode) {
  return { service_url: `${node.url}${relayPath}`, token: game.relayTokens.get(userId)!, match_id: game.matchId };
}

export function spawnAnswer(game: Game, userId: string, username: string, node: ServiceNode): Record<string, unknown> {
  const seat = game.players.indexOf(userId);
  const lines = [
    '[Settings]',
    `Name=${username}`,
    `Scenario=${game.map.scenario}`,
    `GameID=${game.id}`,
    `Seed=${game.id.replace(/[^0-9]/g, '').slice(0, 9) || '1'}`,
    // A spectator watches from no seat.
    ...(seat >= 0 ? [`Seat=${seat}`] : ['Spectator=yes']),
    `Players=${game.players.length}`,
  ];
  const credentials = relayCredentialsOf(game, userId, node);
  if (game.relay === 'ini') {
    lines.push('', '[Relay]', `ServiceUrl=${credentials.service_url}`, `Token=${credentials.token}`, `MatchId=${credentials.match_id}`);
  }
  let ini = `${lines.join('\n')}\n`;
  if (game.spawnExtra) ini += `${game.spawnExtra.replace(/\n?$/, '\n')}`;
  // After the extra lines: the stand-in engine takes the first steering section, so a test's
  // own steering comes first.
  const steering = playOutSteering(game, userId);
  if (steering) ini += `\n${steering}`;
  const answer: Record<string, unknown> = { spawn_ini: ini, scenario: game.map.scenario, map: { sha256: game.map.sha256 } };
  if (game.relay === 'offline') answer.offline = credentials;
  return answer;
}
