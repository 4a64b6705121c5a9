import type { BlobFolder } from './blobs.js';
import { isRecord } from './shape.js';

// How a part's plain data (with Buffers in it) is written as JSON: each Buffer becomes
// {"$file": <digest>}, its bytes a file of the blob folder. An object of the data that has a
// single key beginning with "$" is wrapped as {"$": object}, so that no data is read back as a
// file reference.

type Plain = Record<string, unknown>;

const soleKey = (object: Plain): string | undefined => {
  const keys = Object.keys(object);
  return keys.length === 1 ? keys[0] : undefined;
};

export function encodeKept(value: unknown, blobs: BlobFolder): unknown {
  if (Buffer.isBuffer(value)) return { $file: blobs.put(value) };
  if (Array.isArray(value)) return value.map((item) => encodeKept(item, blobs));
  if (!isRecord(value)) return value;
  const out: Plain = {};
  for (const [key, item] of Object.entries(value)) if (item !== undefined) out[key] = encodeKept(item, blobs);
  return soleKey(value)?.startsWith('$') ? { $: out } : out;
}

// The data back from its JSON; a file that is missing or does not hold its bytes reads as
// undefined (the entry holding it then does not read).
export function decodeKept(value: unknown, blobs: BlobFolder): unknown {
  if (Array.isArray(value)) return value.map((item) => decodeKept(item, blobs));
  if (!isRecord(value)) return value;
  const key = soleKey(value);
  if (key === '$file') return typeof value.$file === 'string' ? (blobs.get(value.$file) ?? undefined) : undefined;
  const fields = key === '$' && isRecord(value.$) ? value.$ : value;
  const out: Plain = {};
  for (const [name, item] of Object.entries(fields)) {
    const decoded = decodeKept(item, blobs);
    if (decoded !== undefined) out[name] = decoded;
  }
  return out;
}
