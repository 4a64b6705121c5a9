// Replays of finished games, kept by game id as their uploader sent them: base64url text without
// padding (normally of the engine's gzip stream). Uploads and downloads share this store.
export const replayTextPattern = /^[A-Za-z0-9_-]*$/;

export class ReplayStore {
  private readonly replays = new Map<string, string>();

  has(gameId: string): boolean {
    return this.replays.has(gameId);
  }

  get(gameId: string): string | undefined {
    return this.replays.get(gameId);
  }

  put(gameId: string, data: string): void {
    this.replays.set(gameId, data);
  }

  clear(): void {
    this.replays.clear();
  }
}
