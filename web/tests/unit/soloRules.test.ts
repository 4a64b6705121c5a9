import { beforeEach, describe, expect, it } from 'vitest'
import {
  campaignProgressKey,
  campaignSpawnIni,
  markMissionDone,
  missionsDone,
  missionUnlocked,
  nextMission,
  playableCampaigns,
  type Campaign,
} from '../../game/solo/campaigns'
import { gameModeById, loadSpeed, modeProblems, modesForMap, noTeam, saveSpeed, soloSpeedKey } from '../../game/solo/gameConstants'

const campaign = (id: string, missions: number, debug = false): Campaign => ({
  id,
  name: id,
  description: '',
  debug_only: debug,
  missions: Array.from({ length: missions }, (_, i) => ({ scenario: `${id}${i + 1}.map`, name: '' })),
})

beforeEach(() => localStorage.clear())

describe('campaigns', () => {
  it.each([
    ['one normal and one debug', [campaign('a', 2), campaign('t', 1, true)], ['a']],
    ['only debug campaigns', [campaign('t', 1, true), campaign('u', 2, true)], ['t', 'u']],
    ['a campaign without missions', [campaign('a', 0), campaign('b', 1)], ['b']],
    ['nothing with missions', [campaign('a', 0, true)], []],
  ])('playable of %s', (_name, list, ids) => {
    expect(playableCampaigns(list).map((c) => c.id)).toEqual(ids)
  })

  it('opens mission 2 only once mission 1 is won, and starts over when all are won', () => {
    const allied = campaign('allied', 3)
    expect([0, 1, 2].map((i) => missionUnlocked(allied, i))).toEqual([true, false, false])
    expect(nextMission(allied)).toBe(0)
    markMissionDone(allied, 'allied1.map')
    markMissionDone(allied, 'allied1.map')
    expect(JSON.parse(localStorage.getItem(campaignProgressKey)!)).toEqual({ allied: ['allied1.map'] })
    expect([missionUnlocked(allied, 1), missionUnlocked(allied, 2), nextMission(allied)]).toEqual([true, false, 1])
    markMissionDone(allied, 'allied2.map')
    markMissionDone(allied, 'allied3.map')
    expect([nextMission(allied), [0, 1, 2].every((i) => missionUnlocked(allied, i))]).toEqual([0, true])
  })

  it.each(['not json', '[1,2]', '{"allied": "x"}'])('reads stored progress %s as empty', (stored) => {
    localStorage.setItem(campaignProgressKey, stored)
    expect(missionsDone(campaign('allied', 2)).size).toBe(0)
  })

  it.each([
    [0, 'DifficultyModeHuman=0\nDifficultyModeComputer=2\n'],
    [2, 'DifficultyModeHuman=2\nDifficultyModeComputer=0\n'],
  ])('writes the spawn INI for difficulty %i', (difficulty, tail) => {
    const ini = campaignSpawnIni({ campaign: campaign('sov', 2), mission: 1, difficulty, speed: 4 })
    expect(ini).toBe(`[Settings]\nIsSinglePlayer=Yes\nScenario=sov2.map\nCampaignID=-1\nGameSpeed=4\n${tail}`)
  })
})

describe('game modes', () => {
  it.each([
    [['cooperative'], 0, [1]],
    [['cooperative'], 2, [3]],
    [['standard', 'teamgame'], 0, [1, 2, 9]],
    [[], 0, [1, 2]],
    [undefined, 0, [1, 2]],
    [['duel', 'navalwar'], 0, [6, 8]],
  ])('modes for tags %j with %i co-op AIs', (tags, coop, ids) => {
    expect(modesForMap(tags, coop).map((mode) => mode.id)).toEqual(ids)
  })

  it.each([
    [9, 0, [2, noTeam], true, ['mode_needs_teams']],
    [1, 0, [2, 2], true, ['mode_all_allied']],
    [1, 0, [2, 2], false, []],
    [2, 1, [1, noTeam], true, ['mode_no_teams']],
    [5, 1, [noTeam, noTeam], true, ['mode_no_ai']],
    [3, 2, [noTeam], true, []],
    [1, 0, [1, noTeam], true, []],
  ])('mode %i with %i AIs and teams %j (host seated %s)', (id, ai, teams, seated, problems) => {
    expect(modeProblems(gameModeById(id), ai, teams, seated)).toEqual(problems)
  })

  it('gives the first mode for an unknown id', () => {
    expect(gameModeById(4).id).toBe(1)
  })
})

describe('speeds', () => {
  it.each([
    ['0', 0],
    ['6', 6],
    ['7', 1],
    ['fast', 1],
    ['-1', 1],
    [null, 1],
  ])('stored %s reads as %i', (stored, speed) => {
    if (stored !== null) localStorage.setItem(soloSpeedKey, stored)
    expect(loadSpeed(soloSpeedKey)).toBe(speed)
  })

  it('saves the decimal text', () => {
    saveSpeed(soloSpeedKey, 4)
    expect(localStorage.getItem(soloSpeedKey)).toBe('4')
  })
})
