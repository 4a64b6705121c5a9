// The one-line hints above the main button: engine readiness, the start blockers, the map.
import type { ResourceStatus } from '../../game/run/engine'

type Translate = (key: string, values?: Record<string, unknown>) => string

/** Blocker texts are joined with the ideographic semicolon. */
export const blockerSeparator = '；'

export function blockerTexts(codes: readonly string[], t: Translate): string {
  return codes.map((code) => t(`blockers.${code}`)).join(blockerSeparator)
}

export function readinessHint(resources: ResourceStatus, needsReload: boolean, t: Translate): string {
  if (needsReload) return t('room.hintReload')
  if (resources.ready) return ''
  if (resources.reason === 'loading') return t('room.hintEngine')
  return resources.reason === 'no_resources' ? t('room.hintResources') : t('room.hintEngineFailed')
}

export interface HintInputs {
  open: boolean
  ranked: boolean
  isHost: boolean
  ready: boolean
  mapInstalled: boolean
  readiness: string
  blockers: readonly string[]
}

export function roomHint(input: HintInputs, t: Translate): string {
  if (!input.open) return ''
  if (input.isHost && !input.ranked) return input.readiness || blockerTexts(input.blockers, t)
  if (input.ready) return ''
  return input.readiness || (input.mapInstalled ? '' : t('room.hintMap'))
}
