import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { BlobFolder } from './blobs.js';
import { decodeKept, encodeKept } from './encoding.js';
import { ensureFolder, loadKeptFile, reasonOf, removeSideFile, syncFolder, writeFileAtomic, type Log } from './files.js';

// What the service keeps across a restart beside accounts: what a real server holds in its
// database and the module in its storage (friends, direct messages, games with their relay
// records, the history and statistics, replays, maps), as opposed to what lives only in memory
// (sockets, rooms, matchmaker tickets, uploads under way, download tickets, sessions).
//
// With a state folder, each part is a JSON file `<name>.json` there and the bytes of maps and
// replays are files under `files/`. A part is written whenever it changed: before the answer to
// every request that may change something (so what a caller was answered is on disk), and once a
// second for what timers change. Without a folder nothing is kept.

export interface KeptPart {
  // The part as plain data; Buffers in it are kept as files of their own.
  save(): unknown;
  // A cheap mark that differs whenever the part may have changed; without it the part is
  // serialized to be compared at every write.
  version?(): string;
  // Takes saved data in place of what the part holds; answers how many entries could not be read.
  // Throws, changing nothing, when the data as a whole is not the part's.
  restore(saved: unknown): number;
}

interface PartFile {
  version: 1;
  data: unknown;
}

const backstopMs = 1000;

export class KeptState {
  private readonly parts = new Map<string, KeptPart>();
  // The JSON last written (or read whole) of each part, and the part's version then.
  private readonly written = new Map<string, string>();
  private readonly versions = new Map<string, string>();
  private readonly blobs: BlobFolder | null;
  private timer: NodeJS.Timeout | null = null;
  private lastFailure = '';

  constructor(
    private readonly folder: string | null,
    private readonly log: Log = (line) => console.log(line),
  ) {
    this.blobs = folder === null ? null : new BlobFolder(join(folder, 'files'));
  }

  get enabled(): boolean {
    return this.folder !== null;
  }

  add(name: string, part: KeptPart): void {
    this.parts.set(name, part);
  }

  // Reads every part from the folder; a part without a file stays as it started. Then writes
  // on its own what changes without a request.
  restore(): void {
    if (!this.folder || !this.blobs) return;
    ensureFolder(this.folder);
    this.blobs.open();
    for (const [name, part] of this.parts) {
      const file = this.fileOf(name);
      removeSideFile(file);
      const whole = loadKeptFile(file, (content) => part.restore(dataOf(content, this.blobs!)), this.log);
      // A part read whole needs no writing until it changes; any other is written at once.
      if (whole && existsSync(file)) this.remember(name, part, this.textOf(part));
    }
    this.settle();
    this.timer = setInterval(() => this.settle(), backstopMs);
    this.timer.unref();
  }

  // Writes every part that changed since it was last written; answers the names of all parts.
  // Throws when a file cannot be written.
  save(): string[] {
    if (!this.folder || !this.blobs) return [];
    const changed: Array<[string, KeptPart, string]> = [];
    for (const [name, part] of this.parts) {
      if (part.version && part.version() === this.versions.get(name)) continue;
      const text = this.textOf(part);
      if (this.written.get(name) === text) this.remember(name, part, text);
      else changed.push([name, part, text]);
    }
    // The files a part refers to are on disk before the part is.
    this.blobs.sync();
    for (const [name, part, text] of changed) {
      writeFileAtomic(this.fileOf(name), text);
      this.remember(name, part, text);
    }
    if (changed.length > 0) syncFolder(this.folder);
    return [...this.parts.keys()];
  }

  // As save(), but a failure only goes to the log (once until a write succeeds again); the
  // changes stay to be written by the next call.
  settle(): void {
    try {
      this.save();
      this.lastFailure = '';
    } catch (error) {
      const reason = reasonOf(error);
      if (reason !== this.lastFailure) this.log(`state: could not write the state folder (${reason}); trying again with the next change`);
      this.lastFailure = reason;
    }
  }

  // Writes what is left and stops writing on its own.
  close(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    this.settle();
  }

  private remember(name: string, part: KeptPart, text: string): void {
    this.written.set(name, text);
    if (part.version) this.versions.set(name, part.version());
  }

  private fileOf(name: string): string {
    return join(this.folder!, `${name}.json`);
  }

  private textOf(part: KeptPart): string {
    const content: PartFile = { version: 1, data: encodeKept(part.save(), this.blobs!) };
    return JSON.stringify(content);
  }
}

function dataOf(content: unknown, blobs: BlobFolder): unknown {
  const file = content as Partial<PartFile> | null;
  if (typeof file !== 'object' || file === null || file.version !== 1 || !('data' in file)) throw new Error('not a state file of this service');
  return decodeKept(file.data, blobs);
}
