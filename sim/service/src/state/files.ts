import { closeSync, copyFileSync, existsSync, fsyncSync, mkdirSync, openSync, readdirSync, readFileSync, renameSync, rmSync, writeSync } from 'node:fs';
import { basename, join } from 'node:path';

// The files the service keeps across a restart: each is replaced whole (a side file, flushed, then
// renamed over it, and the rename flushed), so a process killed in the middle of a write leaves
// the previous file whole. A file that cannot be read is kept beside its place under another name.

const sideSuffix = '.tmp';

// A line of the service's log.
export type Log = (line: string) => void;

export function writeFileAtomic(path: string, data: string | Buffer): void {
  const side = path + sideSuffix;
  const bytes = typeof data === 'string' ? Buffer.from(data, 'utf8') : data;
  const fd = openSync(side, 'w', 0o600);
  try {
    for (let at = 0; at < bytes.length; ) at += writeSync(fd, bytes, at);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  renameSync(side, path);
}

// Flushes a folder's entries, so that renames into it outlive a crash of the machine.
export function syncFolder(folder: string): void {
  const fd = openSync(folder, 'r');
  try {
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
}

export function ensureFolder(folder: string): void {
  mkdirSync(folder, { recursive: true, mode: 0o700 });
}

// Removes the side file a killed process may have left of a file: the file itself is whole.
export function removeSideFile(path: string): void {
  rmSync(path + sideSuffix, { force: true });
}

// Removes the side files a killed process left in a folder of the service's own, of the files
// whose names pass `ours`.
export function removeSideFiles(folder: string, ours: (name: string) => boolean): void {
  if (!existsSync(folder)) return;
  for (const name of readdirSync(folder)) {
    if (name.endsWith(sideSuffix) && ours(name.slice(0, -sideSuffix.length))) rmSync(join(folder, name), { force: true });
  }
}

// A free name beside `path` for a file that could not be read: `<name>.bad-<UTC time>`.
function asideName(path: string, now: Date): string {
  const stamp = now.toISOString().replace(/[-:]/g, '').replace(/\.\d+Z$/, 'Z');
  for (let n = 0; ; n++) {
    const candidate = `${path}.bad-${stamp}${n === 0 ? '' : `-${n}`}`;
    if (!existsSync(candidate)) return candidate;
  }
}

// Moves an unreadable file aside (it is not used again); answers its new name.
export function moveAside(path: string, now = new Date()): string {
  const target = asideName(path, now);
  renameSync(path, target);
  return basename(target);
}

// Copies a file that could be read only in part aside (the file itself is rewritten with what
// was read); answers the copy's name.
export function copyAside(path: string, now = new Date()): string {
  const target = asideName(path, now);
  copyFileSync(path, target);
  return basename(target);
}

export type ReadResult<T> = { kind: 'missing' } | { kind: 'read'; value: T } | { kind: 'bad'; reason: string };

// Reads and parses a kept JSON file; a file that does not read or parse is `bad`.
export function readJsonFile<T = unknown>(path: string): ReadResult<T> {
  if (!existsSync(path)) return { kind: 'missing' };
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch (error) {
    return { kind: 'bad', reason: reasonOf(error) };
  }
  try {
    return { kind: 'read', value: JSON.parse(text) as T };
  } catch (error) {
    return { kind: 'bad', reason: reasonOf(error) };
  }
}

export const reasonOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

// Reads a kept JSON file into its holder. `take` gets the parsed content and answers how many of
// its entries it could not read; it throws, changing nothing, when the content as a whole is not
// what it reads. A missing file leaves the holder as it is. A file that cannot be read whole is
// kept beside its place under another name (moved when nothing of it was taken, copied when the
// rest was) and the log says so in one line. Answers whether the holder took the file whole.
export function loadKeptFile(path: string, take: (content: unknown) => number, log: Log): boolean {
  const read = readJsonFile(path);
  if (read.kind === 'missing') return true;
  const name = basename(path);
  let dropped: number;
  try {
    if (read.kind === 'bad') throw new Error(read.reason);
    dropped = take(read.value);
  } catch (error) {
    log(`state: ${name} could not be read (${reasonOf(error)}); ${keptAside('it', () => moveAside(path))} and the service starts without it`);
    return false;
  }
  if (dropped === 0) return true;
  const entries = dropped === 1 ? 'entry' : 'entries';
  log(`state: ${dropped} ${entries} of ${name} could not be read; ${keptAside('the file', () => copyAside(path))} and the service starts with the rest`);
  return false;
}

// "<what> is kept as <name>", or why it could not be.
function keptAside(what: string, keep: () => string): string {
  try {
    return `${what} is kept as ${keep()}`;
  } catch (error) {
    return `${what} could not be kept aside (${reasonOf(error)})`;
  }
}
