import { randomBytes } from 'node:crypto';
import { parseArgs } from 'node:util';

export interface Settings {
  host: string;
  port: number;
  // Number of nodes served by this process, on consecutive loopback addresses from `host`.
  nodeCount: number;
  // The client key that sign-in and refresh present as the HTTP Basic user name.
  serverKey: string;
  // HMAC key for session and refresh tokens.
  sessionKey: string;
  accountsFile: string | null;
  // Keeps what was played (friends, messages, games, history, replays, maps) in this folder:
  // written when it changes, read at start.
  stateDir: string | null;
  testControl: boolean;
  tokenSeconds: number;
  refreshSeconds: number;
  // Whom the sign-in answers come from: the module's error codes, or the server's own texts.
  authAnswers: AuthAnswers;
  // One socket per user and node: a newer socket replaces the older one.
  singleSocket: boolean;
  // A small official catalogue of generated maps from the start (local runs).
  officialMaps: boolean;
  // The stand-in sends no mail. With an address here (local runs), each password-reset mail is
  // written to the log instead, its link this address with `?token=`.
  resetLink: string | null;
  // How room games are relayed: not at all, by an `offline` answer, or by a [Relay] section.
  roomRelay: 'none' | 'offline' | 'ini';
  // Local runs: every room game's spawn description steers the stand-in engine to play this many
  // milliseconds and end with a result (see games/playOut.ts); 0 leaves the engine unsteered.
  playOutMs: number;
}

export type AuthAnswers = 'module' | 'server';

export const defaultServerKey = 'kqz-tenant-wmb';

export function defaultSettings(overrides: Partial<Settings> = {}): Settings {
  return {
    host: '127.0.0.1',
    port: 7350,
    nodeCount: 1,
    serverKey: defaultServerKey,
    sessionKey: randomBytes(32).toString('base64url'),
    accountsFile: null,
    stateDir: null,
    testControl: false,
    tokenSeconds: 3600,
    refreshSeconds: 7 * 24 * 3600,
    authAnswers: 'module',
    singleSocket: true,
    officialMaps: false,
    resetLink: null,
    roomRelay: 'none',
    playOutMs: 0,
    ...overrides,
  };
}

export const usage = `usage: npm --prefix sim/service start -- [options]
  --host H              first address to listen on (default 127.0.0.1)
  --port P              port (default 7350; 0 picks a free one)
  --nodes N             serve N nodes on H, H+1, ... (default 1)
  --server-key K        client server key (default ${defaultServerKey})
  --session-key K       token signing key (default: QELM_SESSION_KEY, else random per start)
  --accounts-file F     keep accounts in F across restarts
  --state-dir D         keep friends, messages, games, history, replays and maps in D across restarts
  --token-seconds S     session token lifetime (default 3600)
  --refresh-seconds S   refresh token lifetime (default 604800)
  --auth-answers A      sign-in errors as the module's codes ("module", default) or the server's own ("server")
  --single-socket B     one socket per user and node ("true", default) or any number ("false")
  --official-maps       start with a small official catalogue of generated maps (2, 4 and 8 players)
  --reset-link URL      write each password-reset mail to the log, its link URL?token=... (no mail is sent)
  --room-relay R        relay room games: "none" (default), "offline" or "ini" (a [Relay] section,
                        so that the players' launchers report each game's end to the relay)
  --play-out MS         room games end by themselves: each player's spawn description steers the
                        stand-in engine to play MS milliseconds, then the side of the first seated
                        player wins and every other side loses (0, the default: no steering)
  --test-control        enable the loopback-only test-control routes under /__test/
  --help                show this text`;

export type ParsedArgs = { help: true } | { help: false; settings: Settings };

export function parseSettings(argv: string[], env: NodeJS.ProcessEnv = process.env): ParsedArgs {
  const { values } = parseArgs({
    args: argv,
    strict: true,
    options: {
      host: { type: 'string' },
      port: { type: 'string' },
      nodes: { type: 'string' },
      'server-key': { type: 'string' },
      'session-key': { type: 'string' },
      'accounts-file': { type: 'string' },
      'state-dir': { type: 'string' },
      'token-seconds': { type: 'string' },
      'refresh-seconds': { type: 'string' },
      'auth-answers': { type: 'string' },
      'single-socket': { type: 'string' },
      'room-relay': { type: 'string' },
      'test-control': { type: 'boolean' },
      'official-maps': { type: 'boolean' },
      'reset-link': { type: 'string' },
      'play-out': { type: 'string' },
      help: { type: 'boolean' },
    },
  });
  if (values.help) return { help: true };
  const port = parseInteger(values.port ?? '7350', 'port', 0, 65535);
  const nodeCount = parseInteger(values.nodes ?? '1', 'nodes', 1, 16);
  const sessionKey = values['session-key'] ?? env.QELM_SESSION_KEY;
  const settings = defaultSettings({
    host: values.host ?? '127.0.0.1',
    port,
    nodeCount,
    accountsFile: values['accounts-file'] ?? null,
    stateDir: values['state-dir'] ?? null,
    testControl: values['test-control'] ?? false,
    tokenSeconds: parseInteger(values['token-seconds'] ?? '3600', 'token-seconds', 1, 365 * 24 * 3600),
    refreshSeconds: parseInteger(values['refresh-seconds'] ?? String(7 * 24 * 3600), 'refresh-seconds', 1, 365 * 24 * 3600),
    authAnswers: parseChoice(values['auth-answers'] ?? 'module', 'auth-answers', ['module', 'server'] as const),
    singleSocket: parseChoice(values['single-socket'] ?? 'true', 'single-socket', ['true', 'false'] as const) === 'true',
    officialMaps: values['official-maps'] ?? false,
    resetLink: parseLink(values['reset-link']),
    roomRelay: parseChoice(values['room-relay'] ?? 'none', 'room-relay', ['none', 'offline', 'ini'] as const),
    playOutMs: parseInteger(values['play-out'] ?? '0', 'play-out', 0, 600_000),
  });
  if (values['server-key'] !== undefined) settings.serverKey = values['server-key'];
  if (sessionKey) settings.sessionKey = sessionKey;
  if (nodeCount > 1) nodeHosts(settings); // rejects a host that cannot be counted up
  return { help: false, settings };
}

function parseLink(text: string | undefined): string | null {
  if (text === undefined) return null;
  if (!/^https?:\/\/[^\s?#]+$/.test(text)) throw new Error('--reset-link must be an http or https address without a query');
  return text;
}

function parseInteger(text: string, name: string, min: number, max: number): number {
  const value = Number(text);
  if (!/^\d+$/.test(text) || value < min || value > max) {
    throw new Error(`--${name} must be a whole number from ${min} to ${max}`);
  }
  return value;
}

function parseChoice<T extends string>(text: string, name: string, choices: readonly T[]): T {
  if (!(choices as readonly string[]).includes(text)) throw new Error(`--${name} must be one of ${choices.join(', ')}`);
  return text as T;
}

// The addresses of the nodes: the first is `host`, each further one counts up its last number.
export function nodeHosts(settings: Pick<Settings, 'host' | 'nodeCount'>): string[] {
  if (settings.nodeCount === 1) return [settings.host];
  const parts = settings.host.split('.').map(Number);
  if (parts.length !== 4 || parts.some((p) => !Number.isInteger(p) || p < 0 || p > 255)) {
    throw new Error('--nodes above 1 needs an IPv4 --host');
  }
  const last = parts[3]!;
  if (last + settings.nodeCount - 1 > 254) throw new Error('--nodes runs past the end of the address range');
  return Array.from({ length: settings.nodeCount }, (_, i) => [...parts.slice(0, 3), last + i].join('.'));
}
