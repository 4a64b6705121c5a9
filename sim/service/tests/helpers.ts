import { WebSocket } from 'ws';
import type { ApiSession } from '../src/auth/sessions.js';
import { Service } from '../src/service.js';
import { defaultServerKey, defaultSettings, type Settings } from '../src/settings.js';

export interface Running {
  service: Service;
  // Base URL of the first node.
  url: string;
  close(): Promise<void>;
}

export async function startService(overrides: Partial<Settings> = {}): Promise<Running> {
  const service = await Service.start(defaultSettings({ port: 0, testControl: true, ...overrides }));
  return { service, url: service.nodes[0]!.url, close: () => service.close() };
}

export const serverKeyAuth = `Basic ${Buffer.from(`${defaultServerKey}:`).toString('base64')}`;

export interface Answer {
  status: number;
  headers: Headers;
  // Parsed JSON when the body is JSON, else the text.
  body: any;
}

export interface CallOptions {
  body?: unknown;
  // Sent as it stands instead of JSON-encoding `body`.
  rawBody?: string;
  token?: string;
  basic?: boolean;
  headers?: Record<string, string>;
}

export async function call(base: string, method: string, path: string, options: CallOptions = {}): Promise<Answer> {
  const headers: Record<string, string> = { Accept: 'application/json', 'Content-Type': 'application/json', ...options.headers };
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  if (options.basic) headers.Authorization = serverKeyAuth;
  const init: RequestInit = { method, headers };
  if (options.rawBody !== undefined) init.body = options.rawBody;
  else if (options.body !== undefined) init.body = JSON.stringify(options.body);
  const response = await fetch(base + path, init);
  const text = await response.text();
  let body: unknown = text;
  try {
    body = JSON.parse(text);
  } catch {
    // not JSON: keep the text
  }
  return { status: response.status, headers: response.headers, body };
}

export async function register(base: string, email: string, username: string, password = 'password1'): Promise<ApiSession> {
  const answer = await call(base, 'POST', `/v2/account/authenticate/email?create=true&username=${encodeURIComponent(username)}&`, {
    basic: true,
    body: { email, password },
  });
  if (answer.status !== 200) throw new Error(`registration failed: ${answer.status} ${JSON.stringify(answer.body)}`);
  return answer.body as ApiSession;
}

export async function rpc(base: string, token: string, id: string, payload: unknown): Promise<Answer> {
  return call(base, 'POST', `/v2/rpc/${id}`, { token, rawBody: JSON.stringify(JSON.stringify(payload)) });
}

export function claimsOf(token: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(token.split('.')[1]!, 'base64url').toString('utf8')) as Record<string, unknown>;
}

// A raw realtime socket that collects what the server sends.
export class TestSocket {
  readonly messages: any[] = [];
  readonly closed: Promise<{ code: number; reason: string }>;
  private nextCid = 1;
  private waiters: Array<() => void> = [];

  private constructor(readonly ws: WebSocket) {
    ws.on('message', (data) => {
      this.messages.push(JSON.parse(data.toString()));
      for (const wake of this.waiters.splice(0)) wake();
    });
    this.closed = new Promise((resolve) => ws.on('close', (code, reason) => resolve({ code, reason: reason.toString() })));
  }

  static open(base: string, token: string, query = 'lang=en&status=true'): Promise<TestSocket> {
    const ws = new WebSocket(`${base.replace(/^http/, 'ws')}/ws?${query}&token=${encodeURIComponent(token)}`);
    return new Promise((resolve, reject) => {
      ws.once('open', () => resolve(new TestSocket(ws)));
      ws.once('unexpected-response', (_request, response) => reject(new Error(`upgrade refused: ${response.statusCode}`)));
      ws.once('error', reject);
    });
  }

  // Waits for the first message (received before or after the call) that matches.
  async next(match: (message: any) => boolean, timeoutMs = 3000): Promise<any> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.messages.find(match);
      if (found) return found;
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no matching socket message; got ${JSON.stringify(this.messages)}`);
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  // Sends a message with a fresh cid and waits for its reply.
  async request(envelope: object): Promise<any> {
    const cid = String(this.nextCid++);
    this.ws.send(JSON.stringify({ cid, ...envelope }));
    return this.next((m) => m.cid === cid);
  }

  close(): void {
    this.ws.close();
  }
}

export const sleep = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));
