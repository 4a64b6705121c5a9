import type { MapCatalogue, StoredMap } from './catalogue.js';
import { readMapFacts, sha256Of } from './mapFile.js';

// A small official catalogue for local runs, so that a new user can create a room and search a
// match at once: generated maps of 2, 4 and 8 players. Their start positions lie on the ring where
// the service's thumbnails draw them, so the room's start preview matches the picture.

interface OfficialMap {
  name: string;
  players: number;
  theater: string;
  gameModes: string[];
}

export const officialMaps: readonly OfficialMap[] = [
  { name: 'Frozen Crossing', players: 2, theater: 'SNOW', gameModes: ['standard'] },
  { name: 'Desert Oasis', players: 4, theater: 'DESERT', gameModes: ['standard', 'teamgame'] },
  { name: 'Green Valley', players: 4, theater: 'TEMPERATE', gameModes: ['standard', 'teamgame'] },
  { name: 'Urban Siege', players: 8, theater: 'URBAN', gameModes: ['standard', 'teamgame'] },
];

const width = 80;
const height = 60;
// The picture's frame (16:10, as the thumbnails) and the ring of starts on it, as fractions.
const preview = { width: 160, height: 100 };
const ring = { x: 110 / 320, y: 70 / 200 };

// The map cell (y * 1000 + x) whose place on the isometric picture is (fx, fy) of the full map.
function cellAt(fx: number, fy: number): number {
  const px = fx * (2 * width - 2);
  const py = fy * (height - 1);
  const x = Math.round((px + 2 * py) / 2);
  const y = Math.round((2 * py + 2 * width - px) / 2);
  return y * 1000 + x;
}

export function officialMapFile(map: OfficialMap): Buffer {
  const waypoints = Array.from({ length: map.players }, (_, n) => {
    const angle = (2 * Math.PI * n) / map.players;
    return `${n}=${cellAt(0.5 + ring.x * Math.cos(angle), 0.5 + ring.y * Math.sin(angle))}`;
  }).join('\n');
  const text =
    `[Basic]\nName=${map.name}\nMaxPlayers=${map.players}\n` +
    `[Preview]\nSize=0,0,${preview.width},${preview.height}\n` +
    `[Map]\nSize=0,0,${width},${height}\nTheater=${map.theater}\n` +
    `[Waypoints]\n${waypoints}\n`;
  return Buffer.from(text, 'latin1');
}

// Adds the official maps to the catalogue (again after a reset).
export function seedOfficialMaps(catalogue: MapCatalogue, createdAt = new Date().toISOString()): void {
  for (const map of officialMaps) {
    const bytes = officialMapFile(map);
    const facts = readMapFacts(bytes);
    if (!facts) throw new Error(`the official map ${map.name} does not read back`);
    const stored: StoredMap = {
      ...facts,
      sha256: sha256Of(bytes),
      bytes,
      official: true,
      public: true,
      uploaderId: '',
      uploader: '',
      createdAt,
      plays: 0,
      uniquePlayers: 0,
      gameModes: map.gameModes,
      removed: false,
    };
    catalogue.maps.set(stored.sha256, stored);
  }
}
