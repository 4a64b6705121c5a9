// The alert chime: two sine tones, 660 Hz now and 880 Hz 0.16 s later.

export interface ChimeTone {
  frequency: number
  offset: number
}

export const chimeTones: readonly ChimeTone[] = [
  { frequency: 660, offset: 0 },
  { frequency: 880, offset: 0.16 },
]

/** Schedules the chime on an audio context, starting at its current time. */
export function scheduleChime(ctx: BaseAudioContext): void {
  const now = ctx.currentTime
  for (const tone of chimeTones) {
    const start = now + tone.offset
    const oscillator = ctx.createOscillator()
    const gain = ctx.createGain()
    oscillator.type = 'sine'
    oscillator.frequency.value = tone.frequency
    gain.gain.setValueAtTime(0.0001, start)
    gain.gain.exponentialRampToValueAtTime(0.18, start + 0.02)
    gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.3)
    oscillator.connect(gain)
    gain.connect(ctx.destination)
    oscillator.start(start)
    oscillator.stop(start + 0.32)
  }
}

let sharedContext: AudioContext | null = null

/** Plays the chime on the page's audio context, made on first use; failures are ignored. */
export function playChime(): void {
  try {
    if (!sharedContext) {
      const Ctor = window.AudioContext
      if (!Ctor) return
      sharedContext = new Ctor()
    }
    const ctx = sharedContext
    void ctx.resume().catch(() => undefined)
    scheduleChime(ctx)
  } catch {
    // No audio on this machine.
  }
}
