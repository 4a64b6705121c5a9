import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { scheduleChime } from '../../shell/chime'
import { useAttentionStore } from '../../shell/attention'
import { defaultDesktopPrefs, useDesktopStore } from '../../shell/desktop'
import type { NativeBridge } from '../../shell/bridge'

type Call = [string, ...unknown[]]

/** An audio context that records what is scheduled on it. */
function recordingContext(currentTime: number) {
  const calls: Call[] = []
  const param = (name: string) => ({
    set value(v: number) {
      calls.push([`${name}.value`, v])
    },
    setValueAtTime: (v: number, t: number) => calls.push([`${name}.set`, v, t]),
    exponentialRampToValueAtTime: (v: number, t: number) => calls.push([`${name}.ramp`, v, t]),
  })
  let n = 0
  const ctx = {
    currentTime,
    destination: { id: 'out' },
    createOscillator() {
      const id = `osc${n++}`
      return {
        type: '',
        frequency: param(`${id}.frequency`),
        connect: () => calls.push([`${id}.connect`]),
        start: (t: number) => calls.push([`${id}.start`, t]),
        stop: (t: number) => calls.push([`${id}.stop`, t]),
      }
    },
    createGain() {
      const id = `gain${n - 1}`
      return { gain: param(`${id}.gain`), connect: () => calls.push([`${id}.connect`]) }
    },
  }
  return { ctx: ctx as unknown as BaseAudioContext, calls }
}

describe('the chime', () => {
  it('schedules 660 Hz now and 880 Hz 0.16 s later, each rising and falling exponentially', () => {
    const { ctx, calls } = recordingContext(10)
    scheduleChime(ctx)
    const rounded = calls.map((call) => call.map((v) => (typeof v === 'number' ? Math.round(v * 1e6) / 1e6 : v)))
    expect(rounded).toEqual([
      ['osc0.frequency.value', 660],
      ['gain0.gain.set', 0.0001, 10],
      ['gain0.gain.ramp', 0.18, 10.02],
      ['gain0.gain.ramp', 0.0001, 10.3],
      ['osc0.connect'],
      ['gain0.connect'],
      ['osc0.start', 10],
      ['osc0.stop', 10.32],
      ['osc1.frequency.value', 880],
      ['gain1.gain.set', 0.0001, 10.16],
      ['gain1.gain.ramp', 0.18, 10.18],
      ['gain1.gain.ramp', 0.0001, 10.46],
      ['osc1.connect'],
      ['gain1.connect'],
      ['osc1.start', 10.16],
      ['osc1.stop', 10.48],
    ])
  })
})

describe('desktop preferences', () => {
  beforeEach(() => {
    localStorage.clear()
    setActivePinia(createPinia())
  })

  it('takes the default for each missing or null field and keeps the stored ones', () => {
    localStorage.setItem('qelm.desktop', JSON.stringify({ closeAction: 'tray', hideOnPlay: null, notifications: false }))
    const desktop = useDesktopStore()
    expect(desktop.closeAction).toBe('tray')
    expect(desktop.hideOnPlay).toBe(true)
    expect(desktop.notifications).toBe(false)
    expect(desktop.quietInGame).toBe(defaultDesktopPrefs.quietInGame)
  })

  it('counts an unreadable value as absent and writes the whole object back on change', async () => {
    localStorage.setItem('qelm.desktop', '{not json')
    const desktop = useDesktopStore()
    expect(desktop.closeAction).toBe('ask')
    desktop.friendsOpen = true
    await nextTick()
    expect(JSON.parse(localStorage.getItem('qelm.desktop')!)).toEqual({ ...defaultDesktopPrefs, friendsOpen: true })
  })

  it('openRail selects the friends tab and the chat, unfolding only when asked', () => {
    const desktop = useDesktopStore()
    desktop.railTab = 'chat'
    desktop.openRail('u1')
    expect([desktop.railTab, desktop.chatWith, desktop.friendsOpen]).toEqual(['friends', 'u1', false])
    desktop.openRail('u2', true)
    expect([desktop.chatWith, desktop.friendsOpen]).toEqual(['u2', true])
  })
})

// The page's audio context: each chime resumes it, which is counted here.
let chimesPlayed = 0
class CountingAudioContext {
  private readonly recorder = recordingContext(0).ctx as unknown as Record<string, unknown>
  currentTime = 0
  destination = {}
  createOscillator = this.recorder.createOscillator as () => unknown
  createGain = this.recorder.createGain as () => unknown
  resume(): Promise<void> {
    chimesPlayed++
    return Promise.resolve()
  }
}

describe('alert preferences', () => {
  beforeEach(() => {
    localStorage.clear()
    setActivePinia(createPinia())
  })

  afterEach(() => vi.unstubAllGlobals())

  it.each([
    ['granted', true],
    ['default', false],
    ['denied', false],
  ])('browser notifications stay on only while the permission is %s', (permission, expected) => {
    vi.stubGlobal('Notification', { permission })
    localStorage.setItem('qelm.alerts', JSON.stringify({ sound: false, desktop: true }))
    const attention = useAttentionStore()
    expect([attention.sound, attention.desktop]).toEqual([false, expected])
  })
})

describe('alerts in the desktop window', () => {
  let invoked: [string, unknown][]
  let focused: boolean

  beforeEach(() => {
    localStorage.clear()
    setActivePinia(createPinia())
    invoked = []
    focused = false
    const bridge: NativeBridge = {
      invoke: async (command, args) => {
        invoked.push([command, args])
        return null
      },
      listen: async () => () => undefined,
    }
    window.__QELM__ = bridge
    vi.stubGlobal('AudioContext', CountingAudioContext)
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused)
  })

  afterEach(() => {
    delete window.__QELM__
    vi.unstubAllGlobals()
  })

  it.each([
    // focused, urgent, inGame, quiet, notifications -> chimes, commands
    [true, false, false, true, true, false, []],
    [true, true, false, true, true, true, []],
    [false, false, false, true, true, true, ['qelm_attention', 'qelm_notify']],
    [false, false, false, true, false, true, ['qelm_attention']],
    [false, true, true, true, true, true, []],
    [false, false, true, false, true, true, ['qelm_attention', 'qelm_notify']],
  ])(
    'focused=%s urgent=%s inGame=%s quiet=%s notify=%s',
    async (isFocused, urgent, inGame, quiet, notifications, chimes, commands) => {
      focused = isFocused
      const desktop = useDesktopStore()
      desktop.inGame = inGame
      desktop.quietInGame = quiet
      desktop.notifications = notifications
      const attention = useAttentionStore()
      const before = chimesPlayed
      attention.alert('Match found', 'Accept it', urgent)
      await Promise.resolve()
      expect(chimesPlayed > before).toBe(chimes)
      expect(invoked.map(([command]) => command)).toEqual(commands)
      if (commands.includes('qelm_attention')) expect(invoked[0]![1]).toEqual({ urgent: false })
      if (commands.includes('qelm_notify')) expect(invoked[1]![1]).toEqual({ title: 'Match found', body: 'Accept it' })
    },
  )

  it('stays silent with the sound off', () => {
    focused = false
    const attention = useAttentionStore()
    attention.sound = false
    const before = chimesPlayed
    attention.alert('Invite', '', true)
    expect(chimesPlayed).toBe(before)
  })

  it('raise asks for urgent attention', () => {
    useAttentionStore().raise()
    expect(invoked).toEqual([['qelm_attention', { urgent: true }]])
  })
})
