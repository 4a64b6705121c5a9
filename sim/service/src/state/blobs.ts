import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ensureFolder, moveAside, removeSideFiles, syncFolder, writeFileAtomic } from './files.js';

// The bytes of kept maps and replays, each in a file of its own named by the SHA-256 of its bytes,
// so that the JSON files refer to them and a change of a record does not write them again. A file
// is written once, before any record that refers to it, and never changed.

const digestPattern = /^[0-9a-f]{64}$/;

export class BlobFolder {
  // Digests of the files known to be on disk.
  private readonly present = new Set<string>();
  // Digests of buffers already hashed (kept bytes are never changed in place).
  private readonly digests = new WeakMap<Buffer, string>();
  private written = false;

  constructor(readonly folder: string) {}

  open(): void {
    ensureFolder(this.folder);
    removeSideFiles(this.folder, (name) => digestPattern.test(name));
  }

  // Makes sure the bytes are on disk; answers their digest.
  put(bytes: Buffer): string {
    let digest = this.digests.get(bytes);
    if (digest === undefined) {
      digest = createHash('sha256').update(bytes).digest('hex');
      this.digests.set(bytes, digest);
    }
    if (!this.present.has(digest)) {
      const path = join(this.folder, digest);
      if (!existsSync(path)) {
        writeFileAtomic(path, bytes);
        this.written = true;
      }
      this.present.add(digest);
    }
    return digest;
  }

  // Flushes the folder after new files were renamed into it.
  sync(): void {
    if (!this.written) return;
    syncFolder(this.folder);
    this.written = false;
  }

  // The bytes of a digest, or null when the file is missing or does not hold them (such a file is
  // moved aside).
  get(digest: string): Buffer | null {
    if (!digestPattern.test(digest)) return null;
    const path = join(this.folder, digest);
    let bytes: Buffer;
    try {
      if (!existsSync(path)) return null;
      bytes = readFileSync(path);
      if (createHash('sha256').update(bytes).digest('hex') !== digest) {
        moveAside(path);
        return null;
      }
    } catch {
      // Unreadable, or it cannot be moved: the entry that refers to it does not read.
      return null;
    }
    this.present.add(digest);
    this.digests.set(bytes, digest);
    return bytes;
  }
}
