// The page's platform: the launcher's window drives the native engine commands; outside it there
// is no engine, and a neutral platform says so.
import { isDesktop } from '../../shared/bridge'
import type { Campaign } from '../solo/campaigns'
import { DesktopPlatform } from './desktopPlatform'
import type { EngineRun, Platform, ResourceStatus } from './engine'

let platform: Platform | null = null

/** The page's platform, made on first use. */
export function currentPlatform(): Platform {
  platform ??= isDesktop() ? new DesktopPlatform() : new NoEnginePlatform()
  return platform
}

export function asDesktopPlatform(): Platform | undefined {
  const found = currentPlatform()
  return found.kind === 'desktop' ? found : undefined
}

/** Forgets the page's platform (tests). */
export function forgetPlatform(): void {
  platform = null
}

/** Outside the launcher's window: no engine, nothing stored. */
class NoEnginePlatform implements Platform {
  readonly kind = 'web' as const
  readonly state: ResourceStatus = { ready: false, reason: 'engine_missing', detail: null }
  init = async (): Promise<ResourceStatus> => this.state
  buildIdentity = async (): Promise<string> => 'unknown'
  hasMap = async (): Promise<boolean> => false
  installMap = async (): Promise<void> => {
    throw new Error('desktop_only')
  }
  readMap = async (): Promise<Uint8Array | null> => null
  readSettings = async (): Promise<Uint8Array | null> => null
  writeSettings = async (): Promise<void> => {
    throw new Error('desktop_only')
  }
  campaigns = async (): Promise<Campaign[]> => {
    throw new Error('desktop_only')
  }
  launch = async (): Promise<EngineRun> => {
    throw new Error('desktop_only')
  }
}
