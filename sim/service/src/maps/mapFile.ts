import { createHash } from 'node:crypto';

// What the service reads from an uploaded map file: enough for its catalogue (name, start
// positions, size, theater). Map files are windows-1252; only ASCII keys matter here, and names
// are kept byte for byte as Latin-1.
export interface MapFacts {
  name: string;
  players: number;
  width: number;
  height: number;
  theater: string;
}

export const sha256Of = (bytes: Uint8Array): string => createHash('sha256').update(bytes).digest('hex');

export function readMapFacts(bytes: Uint8Array): MapFacts | null {
  const values = new Map<string, string>();
  let section = '';
  let hasMapSection = false;
  for (const raw of Buffer.from(bytes).toString('latin1').split('\n')) {
    const line = raw.split(';')[0]!.trim();
    if (line.startsWith('[')) {
      section = line.replace(/^\[/, '').replace(/\]$/, '');
    } else if (line.includes('=')) {
      if (section === 'Map') hasMapSection = true;
      const at = line.indexOf('=');
      values.set(`${section}.${line.slice(0, at).trim()}`, line.slice(at + 1).trim());
    }
  }
  let players = 0;
  while (players < 8 && /^\d+/.test(values.get(`Waypoints.${players}`) ?? '') && !values.get(`Waypoints.${players}`)!.startsWith('-')) players++;
  if (!hasMapSection || players < 2) return null;
  const size = (values.get('Map.Size') ?? '').split(',').map(Number);
  return {
    name: (values.get('Basic.Name') ?? '').slice(0, 96) || 'Untitled map',
    players,
    width: size.length === 4 ? size[2]! : 0,
    height: size.length === 4 ? size[3]! : 0,
    theater: values.get('Map.Theater') ?? '',
  };
}

// A small map file for seeding: the given facts, and comment lines up to `size` bytes.
export function makeMapFile(facts: Partial<MapFacts>, size = 0): Buffer {
  const players = facts.players ?? 2;
  const waypoints = Array.from({ length: players }, (_, n) => `${n}=${(20 + 10 * n) * 1000 + 20 + 5 * n}`).join('\n');
  const text =
    `[Basic]\nName=${facts.name ?? 'Seeded map'}\nMaxPlayers=${players}\n` +
    `[Map]\nSize=0,0,${facts.width ?? 80},${facts.height ?? 60}\nTheater=${facts.theater ?? 'TEMPERATE'}\n` +
    `[Waypoints]\n${waypoints}\n`;
  const head = Buffer.from(text, 'latin1');
  if (size <= head.length) return head;
  const filler = Buffer.alloc(size - head.length, 0x41);
  for (let at = 0; at < filler.length; at += 64) filler[at] = at === 0 ? 0x3b : 0x0a;
  for (let at = 1; at < filler.length; at += 64) filler[at] = 0x3b;
  return Buffer.concat([head, filler]);
}
