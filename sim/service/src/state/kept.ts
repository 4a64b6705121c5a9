import { closeSync, existsSync, fsyncSync, openSync, readFileSync, renameSync, writeSync } from 'node:fs';

// What the service keeps across a restart beyond accounts: the parts that the module holds in
// the server's storage (games, with their relay records), as opposed to what lives only in memory
// (sockets, room matches, matchmaker tickets). A test saves them to the state file on request and
// the next start with the same file reads them back.

export interface KeptPart {
  save(): unknown;
  restore(saved: unknown): void;
}

interface StateFile {
  version: 1;
  parts: Record<string, unknown>;
}

export class KeptState {
  private readonly parts = new Map<string, KeptPart>();

  constructor(private readonly file: string | null) {}

  get enabled(): boolean {
    return this.file !== null;
  }

  add(name: string, part: KeptPart): void {
    this.parts.set(name, part);
  }

  // Reads the file when there is one; a part the file does not name stays as it started.
  restore(): void {
    if (!this.file || !existsSync(this.file)) return;
    const stored = JSON.parse(readFileSync(this.file, 'utf8')) as StateFile;
    for (const [name, part] of this.parts) {
      if (stored.parts?.[name] !== undefined) part.restore(stored.parts[name]);
    }
  }

  // Replaces the file whole: a side file, flushed, then renamed over it. Answers the parts saved.
  save(): string[] {
    if (!this.file) return [];
    const content: StateFile = { version: 1, parts: Object.fromEntries([...this.parts].map(([name, part]) => [name, part.save()])) };
    const side = `${this.file}.tmp`;
    const fd = openSync(side, 'w', 0o600);
    try {
      writeSync(fd, JSON.stringify(content));
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(side, this.file);
    return [...this.parts.keys()];
  }
}
