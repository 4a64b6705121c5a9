import type { MapCatalogue } from '../maps/catalogue.js';
import type { MapRecord } from './protocol.js';

/** A finished map of the service's catalogue as a room shows it, or none. */
export function roomMapOf(maps: MapCatalogue, sha256: string): MapRecord | null {
  const map = maps.maps.get(sha256);
  if (!map || map.removed) return null;
  return {
    sha256: map.sha256,
    name: map.name,
    byte_length: map.declaredLength ?? map.bytes.length,
    players: map.players,
    official: map.official,
    width: map.width,
    height: map.height,
    theater: map.theater,
    game_modes: map.gameModes,
    // The co-op settings as the catalogue holds them, passed on unchecked as a module does.
    coop_ais: (map.coop?.coop_ais ?? 0) as number,
    coop_players: (map.coop?.coop_players ?? []) as number[],
    coop_enemies: (map.coop?.coop_enemies ?? 0) as number,
  };
}
