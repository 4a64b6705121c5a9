import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { scheduleChime } from '../../shared/chime'
import { useAttentionStore } from '../../shared/attentionStore'
import { defaultDesktopPrefs, useDesktopStore } from '../../shared/desktopStore'
import type { NativeBridge } from '../../shared/bridge'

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

  it('falls back to the defaults when storage throws, and keeps working', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('blocked')
    })
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full')
    })
    const desktop = useDesktopStore()
    const attention = useAttentionStore()
    expect({ ...desktop.$state }).toMatchObject(defaultDesktopPrefs)
    expect([attention.sound, attention.desktop]).toEqual([true, false])
    desktop.closeAction = 'quit'
    attention.sound = false
    await nextTick()
    expect([desktop.closeAction, attention.sound]).toEqual(['quit', false])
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

  it('ignores failures of the attention and notification commands', async () => {
    focused = false
    window.__QELM__ = {
      invoke: async (command, args) => {
        invoked.push([command, args])
        throw new Error('no window')
      },
      listen: async () => () => undefined,
    }
    const attention = useAttentionStore()
    attention.alert('Invite', 'From a friend')
    attention.raise()
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(invoked.map(([command]) => command)).toEqual(['qelm_attention', 'qelm_notify', 'qelm_attention'])
  })

  it('raise asks for urgent attention', () => {
    useAttentionStore().raise()
    expect(invoked).toEqual([['qelm_attention', { urgent: true }]])
  })
})

describe('alerts in a browser', () => {
  let hidden: boolean
  let shown: [string, NotificationOptions | undefined][]

  beforeEach(() => {
    localStorage.clear()
    hidden = false
    shown = []
    class RecordingNotification {
      static permission = 'granted'
      constructor(title: string, options?: NotificationOptions) {
        shown.push([title, options])
      }
    }
    vi.stubGlobal('Notification', RecordingNotification)
    vi.stubGlobal('AudioContext', CountingAudioContext)
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => (hidden ? 'hidden' : 'visible'))
    setActivePinia(createPinia())
  })

  afterEach(() => vi.unstubAllGlobals())

  it.each([
    // hidden, urgent, browser notifications -> chimes, headline, notification shown
    [false, false, true, false, '', false],
    [false, true, true, true, '', false],
    [true, false, true, true, 'Invite', true],
    [true, false, false, true, 'Invite', false],
  ])('hidden=%s urgent=%s notifications=%s', (isHidden, urgent, notifications, chimes, headline, notified) => {
    hidden = isHidden
    localStorage.setItem('qelm.alerts', JSON.stringify({ sound: true, desktop: notifications }))
    const attention = useAttentionStore()
    const before = chimesPlayed
    attention.alert('Invite', 'From a friend', urgent)
    expect(chimesPlayed > before).toBe(chimes)
    expect(attention.headline).toBe(headline)
    expect(shown).toEqual(notified ? [['Invite', { body: 'From a friend' }]] : [])
  })

  it('clears the headline when the page becomes visible', () => {
    hidden = true
    const attention = useAttentionStore()
    attention.alert('Match found')
    expect(attention.headline).toBe('Match found')
    hidden = false
    document.dispatchEvent(new Event('visibilitychange'))
    expect(attention.headline).toBe('')
  })
})
