import { afterEach, describe, expect, it } from 'vitest'
import { DesktopPlatform, startEngineRun } from '../../game/run/desktopPlatform'
import { isEngineFailure } from '../../game/run/engine'
import { installEngineBridge } from './support/engineBridge'

afterEach(() => {
  delete window.__QELM__
})

describe('the run protocol', () => {
  it('subscribes before invoking, so an exit inside the invoke ends the run, and drops both subscriptions', async () => {
    const lines: string[] = []
    const bridge = installEngineBridge({
      qelm_spawn: () => {
        expect([bridge.subscribed('qelm://status'), bridge.subscribed('qelm://exit')]).toEqual([1, 1])
        bridge.emit('qelm://status', 'before any listener')
        bridge.emit('qelm://exit', 10)
        bridge.emit('qelm://exit', 11)
        return null
      },
    })
    const run = await startEngineRun('qelm_spawn', { spawnIni: '', scenario: 'a.map', mapSha256: '', gameId: '' })
    run.onStatus((line) => lines.push(line))
    await expect(run.finished).resolves.toEqual({ exitCode: 10, report: { result: 'won', exit_code: 10 } })
    expect([bridge.subscribed('qelm://status'), bridge.subscribed('qelm://exit')]).toEqual([0, 0])
    expect(lines).toEqual([])
  })

  it('passes a rejected invoke on as the native text and leaves no subscription', async () => {
    const bridge = installEngineBridge({
      qelm_play: () => {
        throw 'qelm80z is already running'
      },
    })
    await expect(startEngineRun('qelm_play', {})).rejects.toBe('qelm80z is already running')
    expect([bridge.subscribed('qelm://status'), bridge.subscribed('qelm://exit')]).toEqual([0, 0])
  })

  it('hands each line to the listeners in order and stops the engine through qelm_kill', async () => {
    const bridge = installEngineBridge()
    const run = await new DesktopPlatform().launch('[Settings]\n', 'x.map', '', 'g1')
    const seen: string[] = []
    run.onStatus((line) => seen.push(`a:${line}`))
    run.onStatus((line) => seen.push(`b:${line}`))
    bridge.emit('qelm://status', 'loading map')
    run.abort()
    bridge.emit('qelm://exit', -1)
    await expect(run.finished).resolves.toEqual({ exitCode: -1 })
    expect(seen).toEqual(['a:loading map', 'b:loading map'])
    expect(bridge.commands('qelm_spawn')).toEqual([{ spawnIni: '[Settings]\n', scenario: 'x.map', mapSha256: '', gameId: 'g1' }])
    expect(bridge.commands('qelm_kill')).toHaveLength(1)
  })

  it.each([
    [-1, true],
    [0, false],
    [10, false],
    [13, false],
    [1, true],
    [139, true],
    [undefined, false],
  ])('exit code %s is a failure: %s', (code, failure) => {
    expect(isEngineFailure(code)).toBe(failure)
  })
})

describe('DesktopPlatform', () => {
  it.each([
    [{ executable: false, retail: true, detail: null }, { ready: false, reason: 'no_executable', detail: null }],
    [{ executable: true, retail: false, detail: '/old' }, { ready: false, reason: 'no_resources', detail: '/old' }],
    [{ executable: true, retail: true, detail: '/games' }, { ready: true, detail: '/games' }],
  ])('readiness of %j', async (report, expected) => {
    installEngineBridge({ qelm_status: () => report })
    const platform = new DesktopPlatform()
    expect(platform.state).toEqual({ ready: false, reason: 'no_executable' })
    expect(await platform.init()).toEqual(expected)
    expect(platform.state).toEqual(expected)
  })

  it.each([
    ['{"campaigns": [{"id": "a", "missions": []}]}', [{ id: 'a', missions: [] }]],
    ['{"campaigns": {}}', 'no_campaign_support'],
    ['{}', 'no_campaign_support'],
    ['not json', 'SyntaxError'],
  ])('reads the catalogue %s', async (text, expected) => {
    installEngineBridge({ qelm_probe: () => text })
    const answer = new DesktopPlatform().campaigns().then(
      (list) => list,
      (error: Error) => (error.message === 'no_campaign_support' ? error.message : error.name),
    )
    expect(await answer).toEqual(expected)
  })

  it('sends bytes as Uint8Array and reads them back as bytes, null staying null', async () => {
    const bridge = installEngineBridge({ qelm_read_replay: (args) => (args?.gameId === 'g1' ? [31, 139, 8] : null) })
    const platform = new DesktopPlatform()
    expect(await platform.readReplay('g1')).toEqual(new Uint8Array([31, 139, 8]))
    expect(await platform.readReplay('g2')).toBeNull()
    await platform.installMap('ab'.repeat(32), new Uint8Array([1, 2]))
    expect(bridge.commands('qelm_install_map')).toEqual([{ sha256: 'ab'.repeat(32), bytes: new Uint8Array([1, 2]) }])
  })
})
