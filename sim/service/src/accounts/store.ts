import { randomBytes, randomUUID } from 'node:crypto';
import { closeSync, existsSync, fsyncSync, openSync, readFileSync, renameSync, writeSync } from 'node:fs';

export interface Account {
  id: string;
  username: string;
  displayName: string;
  avatarUrl: string;
  langTag: string;
  location: string;
  timezone: string;
  email?: string;
  // scrypt hash (see auth/passwords.ts); absent for accounts without an e-mail sign-in.
  passwordHash?: string;
  customId?: string;
  devices: string[];
  // Banned: sign-in and refresh are refused.
  disabled?: boolean;
  createTime: string;
  updateTime: string;
}

interface AccountsFile {
  version: 1;
  accounts: Account[];
}

const lower = (text: string): string => text.toLowerCase();

// Accounts in memory, optionally kept in a JSON file that is replaced whole on every change
// (written to a side file, flushed, then renamed over the target). All methods are synchronous,
// so a check followed by a change cannot interleave with another request.
export class AccountStore {
  private readonly accounts = new Map<string, Account>();

  constructor(private readonly file: string | null) {
    if (file && existsSync(file)) {
      const stored = JSON.parse(readFileSync(file, 'utf8')) as AccountsFile;
      for (const account of stored.accounts ?? []) this.accounts.set(account.id, account);
    }
  }

  get count(): number {
    return this.accounts.size;
  }

  get(id: string): Account | undefined {
    return this.accounts.get(id);
  }

  byUsername(name: string): Account | undefined {
    return this.find((a) => lower(a.username) === lower(name));
  }

  byEmail(email: string): Account | undefined {
    return this.find((a) => a.email !== undefined && lower(a.email) === lower(email));
  }

  byCustomId(customId: string): Account | undefined {
    return this.find((a) => a.customId === customId);
  }

  byDeviceId(deviceId: string): Account | undefined {
    return this.find((a) => a.devices.includes(deviceId));
  }

  create(fields: { username: string; email?: string; passwordHash?: string; customId?: string; deviceId?: string }): Account {
    const now = new Date().toISOString();
    const account: Account = {
      id: randomUUID(),
      username: fields.username,
      displayName: '',
      avatarUrl: '',
      langTag: 'en',
      location: '',
      timezone: '',
      devices: fields.deviceId ? [fields.deviceId] : [],
      createTime: now,
      updateTime: now,
    };
    if (fields.email !== undefined) account.email = fields.email;
    if (fields.passwordHash !== undefined) account.passwordHash = fields.passwordHash;
    if (fields.customId !== undefined) account.customId = fields.customId;
    this.accounts.set(account.id, account);
    this.save();
    return account;
  }

  update(id: string, change: (account: Account) => void): Account | undefined {
    const account = this.accounts.get(id);
    if (!account) return undefined;
    change(account);
    account.updateTime = new Date().toISOString();
    this.save();
    return account;
  }

  delete(id: string): boolean {
    const deleted = this.accounts.delete(id);
    if (deleted) this.save();
    return deleted;
  }

  // A user name of ten lower-case letters that no account has yet.
  freeUsername(): string {
    for (;;) {
      const name = Array.from(randomBytes(10), (b) => String.fromCharCode(97 + (b % 26))).join('');
      if (!this.byUsername(name)) return name;
    }
  }

  clear(): void {
    this.accounts.clear();
    this.save();
  }

  private find(match: (account: Account) => boolean): Account | undefined {
    for (const account of this.accounts.values()) if (match(account)) return account;
    return undefined;
  }

  private save(): void {
    if (!this.file) return;
    const content: AccountsFile = { version: 1, accounts: [...this.accounts.values()] };
    const side = `${this.file}.tmp`;
    const fd = openSync(side, 'w', 0o600);
    try {
      writeSync(fd, JSON.stringify(content, null, 2));
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(side, this.file);
  }
}
