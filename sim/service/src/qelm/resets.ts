import { randomBytes } from 'node:crypto';

const validMs = 30 * 60 * 1000;

interface Pending {
  userId: string;
  expiresAt: number;
}

// Password-reset tokens: random, valid for 30 minutes and for one use. They live in memory only;
// the stand-in sends no mail, and tests read the last token through the test-control routes.
export class ResetTokens {
  private readonly pending = new Map<string, Pending>();
  private lastIssued: { email: string; token: string } | null = null;

  constructor(private readonly now: () => number = Date.now) {}

  issue(userId: string, email: string): string {
    const now = this.now();
    for (const [token, entry] of this.pending) if (entry.expiresAt <= now) this.pending.delete(token);
    const token = randomBytes(32).toString('base64url');
    this.pending.set(token, { userId, expiresAt: now + validMs });
    this.lastIssued = { email, token };
    return token;
  }

  // The user of a token that is still valid, without using it up.
  peek(token: string): string | null {
    const entry = this.pending.get(token);
    return entry && entry.expiresAt > this.now() ? entry.userId : null;
  }

  consume(token: string): void {
    this.pending.delete(token);
  }

  get last(): { email: string; token: string } | null {
    return this.lastIssued;
  }

  clear(): void {
    this.pending.clear();
    this.lastIssued = null;
  }
}
