// Where the game service is: the build settings, the endpoint the page currently uses and the
// one game-server client built from it. Every feature reaches the client through the live
// binding `gameClient`, never a copy, so moving to another node reaches them all at once.
import { Client } from '@heroiclabs/nakama-js'

/** Protocol level of this UI; the server's `min_launcher` above it marks the launcher outdated. */
export const launcherProtocol = 2

/** Time limit of every request of the game-server client. */
export const requestTimeoutMs = 10000

const env = import.meta.env

export const buildSettings = {
  baseUrl: env.BASE_URL || '/',
  host: env.VITE_NAKAMA_HOST ?? '127.0.0.1',
  port: env.VITE_NAKAMA_PORT ?? '7350',
  ssl: env.VITE_NAKAMA_SSL === 'true',
  serverKey: env.VITE_NAKAMA_SERVER_KEY ?? '',
  nodesUrl: env.VITE_NODES_URL ?? '',
  downloadUrl: env.VITE_DOWNLOAD_URL ?? '',
} as const

export interface ServerEndpoint {
  host: string
  port: string
  ssl: boolean
  serverKey: string
}

export const serverEndpoint: ServerEndpoint = {
  host: buildSettings.host,
  port: buildSettings.port,
  ssl: buildSettings.ssl,
  serverKey: buildSettings.serverKey,
}

/** The origin of an endpoint; the default port of the scheme is left out. */
export function endpointBaseUrl(endpoint: Pick<ServerEndpoint, 'host' | 'port' | 'ssl'>): string {
  const scheme = endpoint.ssl ? 'https' : 'http'
  const host = endpoint.host.includes(':') && !endpoint.host.startsWith('[') ? `[${endpoint.host}]` : endpoint.host
  const defaultPort = endpoint.ssl ? '443' : '80'
  return `${scheme}://${host}${endpoint.port === defaultPort ? '' : `:${endpoint.port}`}`
}

export let serverBaseUrl = endpointBaseUrl(serverEndpoint)

function newClient(): Client {
  return new Client(serverEndpoint.serverKey, serverEndpoint.host, serverEndpoint.port, serverEndpoint.ssl, requestTimeoutMs, false)
}

export let gameClient: Client = newClient()

/** Points the page at another node: its endpoint, its base address and a new client. */
export function useServerNode(url: string): void {
  const parsed = new URL(url)
  const ssl = parsed.protocol === 'https:'
  // An IPv6 host keeps its brackets: the client writes host and port side by side.
  serverEndpoint.host = parsed.hostname
  serverEndpoint.ssl = ssl
  serverEndpoint.port = parsed.port || (ssl ? '443' : '80')
  serverBaseUrl = parsed.origin
  gameClient = newClient()
}

/** Puts the build's endpoint back (for tests and for a page that starts afresh). */
export function resetServerEndpoint(): void {
  serverEndpoint.host = buildSettings.host
  serverEndpoint.port = buildSettings.port
  serverEndpoint.ssl = buildSettings.ssl
  serverEndpoint.serverKey = buildSettings.serverKey
  serverBaseUrl = endpointBaseUrl(serverEndpoint)
  gameClient = newClient()
}

export function assetUrl(path: string): string {
  return buildSettings.baseUrl + path
}

export const defaultDownloadPage = 'https://qelm80z.net/download'

export const downloadPageUrl = buildSettings.downloadUrl || defaultDownloadPage
