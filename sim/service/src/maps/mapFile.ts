import { createHash } from 'node:crypto';

// What the service reads from an uploaded map file: enough for its catalogue (name, start
// positions, size, theater). Map files are windows-1252, and their names are read as such.
export interface MapFacts {
  name: string;
  players: number;
  width: number;
  height: number;
  theater: string;
}

// The characters of windows-1252's bytes 0x80 to 0x9F (five unassigned bytes stand for
// themselves, as the web's decoder has them); the other bytes are their own code points. Node's
// decoder of that name reads Latin-1, so the table is kept here.
const cp1252High = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜™š›œ\u009džŸ';

function fromWindows1252(bytes: Uint8Array): string {
  let text = '';
  for (let at = 0; at < bytes.length; at += 32768) {
    text += String.fromCharCode(...Array.from(bytes.subarray(at, at + 32768), (byte) => (byte >= 0x80 && byte < 0xa0 ? cp1252High.charCodeAt(byte - 0x80) : byte)));
  }
  return text;
}

export const sha256Of = (bytes: Uint8Array): string => createHash('sha256').update(bytes).digest('hex');

export function readMapFacts(bytes: Uint8Array): MapFacts | null {
  const values = new Map<string, string>();
  let section = '';
  let hasMapSection = false;
  for (const raw of fromWindows1252(bytes).split('\n')) {
    const line = raw.split(';')[0]!.trim();
    if (line.startsWith('[')) {
      section = line.replace(/^\[/, '').replace(/\]$/, '');
    } else if (line.includes('=')) {
      if (section === 'Map') hasMapSection = true;
      const at = line.indexOf('=');
      values.set(`${section}.${line.slice(0, at).trim()}`, line.slice(at + 1).trim());
    }
  }
  const players = playerCount(values);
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

// Start positions as the engine counts them: waypoints 0, 1, 2 ... up to 8, or up to a
// declared MaxPlayers of 9 to 30 when every one of its waypoints is set to a cell.
function playerCount(values: Map<string, string>): number {
  const cell = (n: number): number | null => {
    const match = /^-?\d+/.exec(values.get(`Waypoints.${n}`) ?? '');
    return match ? Number(match[0]) : null;
  };
  const declared = /^\d+$/.test(values.get('Basic.MaxPlayers') ?? '') ? Number(values.get('Basic.MaxPlayers')) : 0;
  let limit = 8;
  if (declared > 8 && declared <= 30 && Array.from({ length: declared }, (_, n) => cell(n)).every((c) => c !== null && c !== 0 && c !== -1)) limit = declared;
  let players = 0;
  while (players < limit && cell(players) !== null && cell(players) !== -1) players++;
  return players;
}

// Text as windows-1252 bytes; a character that code page lacks becomes "?".
function windows1252(text: string): Buffer {
  return Buffer.from(
    Array.from(text, (char) => {
      const code = char.codePointAt(0)!;
      const high = cp1252High.indexOf(char);
      if (high >= 0) return 0x80 + high;
      return code < 0x80 || (code >= 0xa0 && code <= 0xff) ? code : 0x3f;
    }),
  );
}

// A small map file for seeding: the given facts, and comment lines up to `size` bytes.
export function makeMapFile(facts: Partial<MapFacts>, size = 0): Buffer {
  const players = facts.players ?? 2;
  const waypoints = Array.from({ length: players }, (_, n) => `${n}=${(20 + 10 * n) * 1000 + 20 + 5 * n}`).join('\n');
  const text =
    `[Basic]\nName=${facts.name ?? 'Seeded map'}\nMaxPlayers=${players}\n` +
    `[Map]\nSize=0,0,${facts.width ?? 80},${facts.height ?? 60}\nTheater=${facts.theater ?? 'TEMPERATE'}\n` +
    `[Waypoints]\n${waypoints}\n`;
  const head = windows1252(text);
  if (size <= head.length) return head;
  const filler = Buffer.alloc(size - head.length, 0x41);
  for (let at = 0; at < filler.length; at += 64) filler[at] = at === 0 ? 0x3b : 0x0a;
  for (let at = 1; at < filler.length; at += 64) filler[at] = 0x3b;
  return Buffer.concat([head, filler]);
}
