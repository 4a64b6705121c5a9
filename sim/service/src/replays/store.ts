import { takeEach } from '../state/shape.js';

// Replays of finished games, kept by game id as their uploader sent them: base64url text without
// padding (normally of the engine's gzip stream). Uploads and downloads share this store.
export const replayTextPattern = /^[A-Za-z0-9_-]*$/;

export class ReplayStore {
  private readonly replays = new Map<string, string>();
  // Counts the changes, so that the state folder writes the part only after one.
  private changes = 0;

  has(gameId: string): boolean {
    return this.replays.has(gameId);
  }

  get(gameId: string): string | undefined {
    return this.replays.get(gameId);
  }

  put(gameId: string, data: string): void {
    this.changes++;
    this.replays.set(gameId, data);
  }

  clear(): void {
    this.changes++;
    this.replays.clear();
  }

  version(): string {
    return String(this.changes);
  }

  // The replays as plain data, for the state folder: as their bytes (a file of their own, shared
  // with the game's copy) when the text is exactly their base64url form, else as the text.
  save(): unknown {
    return [...this.replays].map(([gameId, text]) => {
      const bytes = Buffer.from(text, 'base64url');
      return [gameId, bytes.toString('base64url') === text ? bytes : text];
    });
  }

  // The replays of the state folder in place of these; answers how many did not read.
  restore(saved: unknown): number {
    this.changes++;
    if (!Array.isArray(saved)) throw new Error('not a list of replays');
    this.replays.clear();
    return takeEach(saved, (pair) => {
      if (!Array.isArray(pair) || pair.length !== 2 || typeof pair[0] !== 'string') return false;
      const [gameId, kept] = pair as [string, unknown];
      const text = Buffer.isBuffer(kept) ? kept.toString('base64url') : kept;
      if (typeof text !== 'string' || !replayTextPattern.test(text)) return false;
      this.replays.set(gameId, text);
      return true;
    });
  }
}
