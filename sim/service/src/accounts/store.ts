import { randomBytes, randomUUID } from 'node:crypto';
import { dirname } from 'node:path';
import { ensureFolder, loadKeptFile, removeSideFile, syncFolder, writeFileAtomic, type Log } from '../state/files.js';
import { isRecord, isString, isStringArray } from '../state/shape.js';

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

const optionalTexts = ['email', 'passwordHash', 'customId'] as const;
const texts = ['id', 'username', 'displayName', 'avatarUrl', 'langTag', 'location', 'timezone', 'createTime', 'updateTime'] as const;

// An account as the file holds it, or null when it does not read as one.
function accountOf(entry: unknown): Account | null {
  if (!isRecord(entry) || !texts.every((key) => isString(entry[key])) || !isStringArray(entry.devices)) return null;
  if (!optionalTexts.every((key) => entry[key] === undefined || isString(entry[key]))) return null;
  if (entry.disabled !== undefined && typeof entry.disabled !== 'boolean') return null;
  return entry as unknown as Account;
}

// Accounts in memory, optionally kept in a JSON file that is replaced whole on every change
// (written to a side file, flushed, then renamed over the target). A file that cannot be read
// whole is kept beside it under another name (see state/files.ts) and the service starts with
// the accounts it could read. All methods are synchronous, so a check followed by a change
// cannot interleave with another request.
export class AccountStore {
  private readonly accounts = new Map<string, Account>();

  constructor(
    private readonly file: string | null,
    log: Log = (line) => console.log(line),
  ) {
    if (!file) return;
    ensureFolder(dirname(file));
    removeSideFile(file);
    const whole = loadKeptFile(file, (content) => this.take(content), log);
    if (!whole) this.save();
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

  // The accounts of a file; answers how many of its entries are no account.
  private take(content: unknown): number {
    const entries = isRecord(content) && content.version === 1 ? content.accounts : undefined;
    if (!Array.isArray(entries)) throw new Error('not an accounts file of this service');
    let dropped = 0;
    for (const entry of entries) {
      const account = accountOf(entry);
      if (account) this.accounts.set(account.id, account);
      else dropped++;
    }
    return dropped;
  }

  private save(): void {
    if (!this.file) return;
    const content: AccountsFile = { version: 1, accounts: [...this.accounts.values()] };
    writeFileAtomic(this.file, JSON.stringify(content, null, 2));
    syncFolder(dirname(this.file));
  }
}
