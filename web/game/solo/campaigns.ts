// The engine's campaign catalogue, the progress kept in local storage, and the spawn
// description of a campaign mission.
import { readJson, writeJson } from '../../shared/storage'

export interface Mission {
  /** The scenario file name; also the mission's identity in the progress record. */
  scenario: string
  name: string
}

export interface Campaign {
  id: string
  name: string
  description: string
  debug_only: boolean
  missions: Mission[]
}

export interface CampaignSelection {
  campaign: Campaign
  /** Index into the campaign's missions. */
  mission: number
  /** 0 easy, 1 normal, 2 hard. */
  difficulty: number
  /** 0 (fastest) to 6. */
  speed: number
}

export const campaignProgressKey = 'qelm.campaign.progress'

/** The probe's text: its `campaigns` list, or "no_campaign_support" when that is no list. A text
 * that is no JSON throws the parser's error. */
export function parseCatalogue(text: string): Campaign[] {
  const parsed = JSON.parse(text) as unknown
  const list = typeof parsed === 'object' && parsed !== null ? (parsed as { campaigns?: unknown }).campaigns : undefined
  if (!Array.isArray(list)) throw new Error('no_campaign_support')
  return list as Campaign[]
}

const hasMissions = (campaign: Campaign): boolean => Array.isArray(campaign.missions) && campaign.missions.length > 0

/** Campaigns with missions that are not for debugging; when none is left, all with missions. */
export function playableCampaigns(list: readonly Campaign[]): Campaign[] {
  const withMissions = list.filter(hasMissions)
  const normal = withMissions.filter((campaign) => !campaign.debug_only)
  return normal.length > 0 ? normal : withMissions
}

function readProgress(): Record<string, string[]> {
  const stored = readJson(campaignProgressKey)
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return {}
  return stored as Record<string, string[]>
}

/** The scenario names won in this campaign. */
export function missionsDone(campaign: Campaign): Set<string> {
  const list = readProgress()[campaign.id]
  return new Set(Array.isArray(list) ? list.filter((entry) => typeof entry === 'string') : [])
}

export function markMissionDone(campaign: Campaign, scenario: string): void {
  const progress = readProgress()
  const done = missionsDone(campaign)
  done.add(scenario)
  progress[campaign.id] = [...done]
  writeJson(campaignProgressKey, progress)
}

export function missionUnlocked(campaign: Campaign, index: number, done: Set<string> = missionsDone(campaign)): boolean {
  if (index === 0) return true
  const before = campaign.missions[index - 1]
  return before !== undefined && done.has(before.scenario)
}

/** The first open mission not yet won; 0 when there is none. */
export function nextMission(campaign: Campaign, done: Set<string> = missionsDone(campaign)): number {
  const found = campaign.missions.findIndex((mission, i) => missionUnlocked(campaign, i, done) && !done.has(mission.scenario))
  return found < 0 ? 0 : found
}

/** The spawn description of a campaign mission. */
export function campaignSpawnIni(selection: CampaignSelection): string {
  const mission = selection.campaign.missions[selection.mission]
  return [
    '[Settings]',
    'IsSinglePlayer=Yes',
    `Scenario=${mission?.scenario ?? ''}`,
    'CampaignID=-1',
    `GameSpeed=${selection.speed}`,
    `DifficultyModeHuman=${selection.difficulty}`,
    `DifficultyModeComputer=${2 - selection.difficulty}`,
    '',
  ].join('\n')
}
