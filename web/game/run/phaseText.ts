// The text key of what a run is doing, from its phase and the engine's last output line.

export function phaseTextKey(phase: string, line: string): string {
  if (phase === 'spawning') return 'game.starting'
  const lower = line.toLowerCase()
  if (lower.includes('relay') || lower.includes('connect')) return 'game.connecting'
  if (['wait', 'barrier', 'confirm'].some((word) => lower.includes(word))) return 'game.waiting'
  if (lower.includes('load')) return 'game.loading'
  return 'desk.game.running'
}
