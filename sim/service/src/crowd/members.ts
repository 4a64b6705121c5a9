import type { Account } from '../accounts/store.js';
import type { Service } from '../host.js';

// The crowd's own accounts: ordinary accounts with the prefix `crowd_`, made on demand.
export class CrowdAccounts {
  private made = 0;

  constructor(private readonly service: Service) {}

  /** A new account named `crowd_<kind><n>` (the next free number). */
  create(kind: string): Account {
    for (;;) {
      const name = `crowd_${kind}${++this.made}`;
      if (!this.service.accounts.byUsername(name)) return this.service.accounts.create({ username: name });
    }
  }

  /** A session token for the account, as a sign-in would issue it. */
  token(account: Account): string {
    return this.service.sessions.issue(account, false).token;
  }

  forget(): void {
    this.made = 0;
  }
}
