import { afterEach, describe, expect, it } from 'vitest'
import { endpointBaseUrl, gameClient, resetServerEndpoint, serverBaseUrl, serverEndpoint, useServerNode } from '../../net/endpoint'

afterEach(() => resetServerEndpoint())

describe('the service endpoint', () => {
  it.each([
    [{ host: 'play.example', port: '443', ssl: true }, 'https://play.example'],
    [{ host: 'play.example', port: '7350', ssl: true }, 'https://play.example:7350'],
    [{ host: '127.0.0.1', port: '80', ssl: false }, 'http://127.0.0.1'],
    [{ host: '127.0.0.1', port: '443', ssl: false }, 'http://127.0.0.1:443'],
    [{ host: '::1', port: '7350', ssl: false }, 'http://[::1]:7350'],
  ])('%j has the base address %s', (endpoint, base) => {
    expect(endpointBaseUrl(endpoint)).toBe(base)
  })

  it.each([
    ['https://eu.play.example', ['eu.play.example', '443', true], 'https://eu.play.example', 'https://eu.play.example:443'],
    ['http://127.0.0.2:7400', ['127.0.0.2', '7400', false], 'http://127.0.0.2:7400', 'http://127.0.0.2:7400'],
    ['http://[::1]', ['[::1]', '80', false], 'http://[::1]', 'http://[::1]:80'],
  ] as const)('moving to %s points the client there', (url, [host, port, ssl], base, requests) => {
    const before = gameClient
    useServerNode(url)
    expect([serverEndpoint.host, serverEndpoint.port, serverEndpoint.ssl]).toEqual([host, port, ssl])
    expect(serverBaseUrl).toBe(base)
    expect(gameClient).not.toBe(before)
    expect([gameClient.host, gameClient.port, gameClient.useSSL, gameClient.timeout, gameClient.autoRefreshSession]).toEqual([
      host,
      port,
      ssl,
      10000,
      false,
    ])
    // Where the client's requests go: the node itself (an IPv6 host needs its brackets there).
    expect((gameClient as unknown as { apiClient: { basePath: string } }).apiClient.basePath).toBe(requests)
  })
})
