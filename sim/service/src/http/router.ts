import type { IncomingHttpHeaders, IncomingMessage, ServerResponse } from 'node:http';
import { ApiError, GrpcCode, invalidRequest, Texts } from '../errors.js';

export const maxBodyBytes = 8 * 1024 * 1024;

export interface HttpRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  remoteAddress: string;
  // Path parameters of the matched route, URL-decoded.
  params: Record<string, string>;
  text(): Promise<string>;
  // The body parsed as JSON; a body that is not JSON is refused as an invalid request.
  json(): Promise<unknown>;
}

export interface HttpReply {
  status: number;
  // Sent as JSON unless it is a string or bytes, which are sent as they stand.
  body?: unknown;
  headers?: Record<string, string>;
}

export type RouteHandler = (request: HttpRequest) => Promise<HttpReply> | HttpReply;

interface Route {
  method: string;
  segments: string[];
  handler: RouteHandler;
}

export const ok = (body: unknown = {}): HttpReply => ({ status: 200, body });

// The body as an object of fields; anything else is an invalid request.
export async function readFields(request: HttpRequest): Promise<Record<string, unknown>> {
  const body = await request.json();
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw invalidRequest();
  return body as Record<string, unknown>;
}

export function errorReply(error: ApiError): HttpReply {
  return { status: error.status, body: error.toBody() };
}

export const notFound = (): HttpReply => errorReply(new ApiError(GrpcCode.NotFound, Texts.notFound));

// Routes by method and path; a pattern segment "{name}" matches one path segment.
export class Router {
  private readonly routes: Route[] = [];

  add(method: string, pattern: string, handler: RouteHandler): void {
    this.routes.push({ method, segments: pattern.split('/'), handler });
  }

  match(method: string, path: string): { handler: RouteHandler; params: Record<string, string> } | null {
    const segments = path.split('/');
    for (const route of this.routes) {
      if (route.method !== method || route.segments.length !== segments.length) continue;
      const params: Record<string, string> = {};
      const matches = route.segments.every((part, i) => {
        const given = segments[i]!;
        if (part.startsWith('{') && part.endsWith('}')) {
          try {
            params[part.slice(1, -1)] = decodeURIComponent(given);
          } catch {
            return false;
          }
          return given.length > 0;
        }
        return part === given;
      });
      if (matches) return { handler: route.handler, params };
    }
    return null;
  }
}

export function toHttpRequest(message: IncomingMessage): HttpRequest {
  const url = new URL(message.url ?? '/', 'http://service.invalid');
  let body: Promise<string> | null = null;
  const text = (): Promise<string> => (body ??= readBody(message));
  return {
    method: message.method ?? 'GET',
    path: url.pathname,
    query: url.searchParams,
    headers: message.headers,
    remoteAddress: message.socket.remoteAddress ?? '',
    params: {},
    text,
    async json() {
      try {
        return JSON.parse(await text()) as unknown;
      } catch (error) {
        if (error instanceof ApiError) throw error;
        throw invalidRequest();
      }
    },
  };
}

function readBody(message: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    message.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > maxBodyBytes) {
        reject(new ApiError(GrpcCode.InvalidArgument, 'request body too large'));
        message.destroy();
        return;
      }
      chunks.push(chunk);
    });
    message.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    message.on('error', reject);
  });
}

// Cross-origin access as the stock server allows it: any origin, the client's headers and methods.
export const corsHeaders: Record<string, string> = { 'Access-Control-Allow-Origin': '*' };
export const preflightHeaders: Record<string, string> = {
  ...corsHeaders,
  'Access-Control-Allow-Methods': 'GET, HEAD, POST, PUT, DELETE',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type, User-Agent',
  'Access-Control-Max-Age': '600',
};

export function sendReply(response: ServerResponse, reply: HttpReply, extraHeaders: Record<string, string> = {}): void {
  if (response.headersSent || response.destroyed) return;
  const isText = typeof reply.body === 'string';
  const isBytes = reply.body instanceof Uint8Array;
  const payload = reply.body === undefined ? '' : isText || isBytes ? (reply.body as string | Uint8Array) : JSON.stringify(reply.body);
  const headers: Record<string, string> = { ...extraHeaders, ...reply.headers };
  if (reply.body !== undefined && !Object.keys(headers).some((h) => h.toLowerCase() === 'content-type')) {
    headers['Content-Type'] = isBytes ? 'application/octet-stream' : isText ? 'text/plain; charset=utf-8' : 'application/json';
  }
  headers['Content-Length'] = String(Buffer.byteLength(payload));
  response.writeHead(reply.status, headers);
  response.end(payload);
}
