import { describe, expect, it, vi } from 'vitest'
import { i18n } from '../../shared/locales'
import { formShortKey, formStrip, playtime, totalsOf, winRate } from '../../account/stats/figures'
import { appendPage, historyCursor } from '../../account/stats/historyPages'
import { seasonChoices, useLeaderboard } from '../../account/stats/leaderboard'
import { gameOutcome, ratingText, type GameRecord, type GamePlayer, type LeaderboardPage } from '../../account/stats/records'
import { resultRating } from '../../account/replays/resultLooks'

const me = 'u-me'

function game(id: string, own: Partial<GamePlayer> = {}, extra: Partial<GameRecord> = {}): GameRecord {
  return {
    game_id: id,
    status: 'finished',
    started_at: '2026-01-01T12:00:00Z',
    finished_at: '2026-01-01T12:20:00Z',
    map_name: 'Snow Pass',
    map_sha256: 'a'.repeat(64),
    mode: 'ranked',
    players: [{ user_id: me, name: 'me', ...own }, { user_id: 'u-other', name: 'other', result: { outcome: 'win' } }],
    ...extra,
  }
}

const won = (id: string) => game(id, { result: { outcome: 'win' } })
const lost = (id: string) => game(id, { result: { outcome: 'loss' } })

describe('the outcome of a game and its text', () => {
  const en = (key: string) => i18n.global.t(key, {}, { locale: 'en' })
  it.each([
    ['aborted, even with a result', game('g', { result: { outcome: 'win' } }, { status: 'aborted' }), 'aborted', 'Not started'],
    ['a spectator', game('g', { spectator: true, result: { outcome: 'win' } }), 'spectated', 'Spectated'],
    ['left before the end', game('g', { done: 'left', result: { outcome: 'win' } }), 'left', 'Left'],
    ['a disputed verdict', game('g', { result: { outcome: 'win' } }, { outcome: 'disputed' }), 'disputed', 'Disputed'],
    ['won', won('g'), 'win', 'Win'],
    ['lost', lost('g'), 'loss', 'Loss'],
    ['a draw', game('g', { result: { outcome: 'draw' } }), 'draw', 'Draw'],
    ['not scored yet', game('g'), 'unknown', 'Unscored'],
    ['not among the players', { ...won('g'), players: [] as GamePlayer[] }, 'unknown', 'Unscored'],
  ] as const)('%s', (_what, record, outcome, text) => {
    expect(gameOutcome(record, me)).toBe(outcome)
    expect(en(`stats.${outcome}`)).toBe(text)
  })

  it.each([
    [0, '+0', '+0'],
    [12.6, '+13', '+13'],
    [-7.4, '-7', '-7'],
    [undefined, '—', ''],
  ])('a rating change of %s shows %s in lists and %j on the result', (delta, listed, panel) => {
    expect(ratingText(delta)).toBe(listed)
    const record = won('g')
    if (delta !== undefined) record.rating_delta = delta
    expect(resultRating(record)).toBe(panel)
  })
})

describe('figures', () => {
  it('counts the loaded games when there is no summary: a left game is a loss', () => {
    const games = [won('1'), won('2'), won('3'), lost('4'), game('5', { done: 'left' }), game('6', { result: { outcome: 'draw' } })]
    const totals = totalsOf(null, games, me)
    expect(totals).toEqual({ games: 6, wins: 3, losses: 2, draws: 1 })
    expect(winRate(totals)).toBe('50%')
    expect(winRate({ games: 2, wins: 0, losses: 0, draws: 0 })).toBe('—')
    expect(totalsOf({ games: 40, wins: 20, losses: 15, draws: 5, seconds: 0, maps: [] }, games, me).games).toBe(40)
  })

  it('shows the form oldest first, skipping games without a decision, a left game as L', () => {
    const newestFirst = [won('1'), lost('2'), game('3', { result: { outcome: 'win' } }, { status: 'aborted' }), game('4', { done: 'left' })]
    const form = formStrip(newestFirst, me)
    expect(form).toEqual(['left', 'loss', 'win'])
    expect(form.map((outcome) => i18n.global.t(formShortKey(outcome), {}, { locale: 'en' }))).toEqual(['L', 'L', 'W'])
    expect(formStrip(Array.from({ length: 14 }, (_, i) => won(String(i))), me)).toHaveLength(10)
  })

  it('turns 3725 seconds into 1 h 2 min', () => {
    expect(playtime(3725)).toEqual({ h: 1, m: 2 })
    expect(i18n.global.t('stats.playtimeValue', playtime(3725), { locale: 'en' })).toBe('1h 2m')
  })
})

describe('history pages', () => {
  const at = (minute: number) => `2026-01-01T12:${String(minute).padStart(2, '0')}:00Z`
  const dated = (id: string, minute: number) => game(id, {}, { started_at: at(minute) })
  const undated = (id: string) => {
    const record = game(id)
    delete record.started_at
    return record
  }

  it('takes the cursor from the last game that has a start time', () => {
    expect(historyCursor([dated('a', 50), dated('b', 40), undated('c')])).toBe(Date.parse(at(40)))
    expect(historyCursor([undated('c')])).toBe(0)
  })

  it('drops games already shown and stops when a page adds nothing or cannot move the cursor', () => {
    const first = appendPage([], [dated('a', 50), undated('b')], 2)
    expect([first.games.map((g) => g.game_id), first.complete]).toEqual([['a', 'b'], false])
    // The service answers the same games again: nothing new, no further page.
    const again = appendPage(first.games, [undated('b'), dated('a', 50)], 2)
    expect([again.added, again.games.length, again.complete]).toEqual([[], 2, true])
    // New games, but none with a time: the next request would repeat this page.
    const stuck = appendPage(first.games, [undated('c'), undated('d')], 2)
    expect([stuck.games.map((g) => g.game_id), stuck.complete]).toEqual([['a', 'b', 'c', 'd'], true])
    // A page of undated games from the start would repeat page one forever.
    expect(appendPage([], [undated('x'), undated('y')], 2).complete).toBe(true)
    expect(appendPage(first.games, [dated('c', 30), dated('d', 20)], 2).complete).toBe(false)
  })
})

describe('leaderboard seasons', () => {
  const page = (season: number): LeaderboardPage => ({
    records: [{ user_id: me, name: 'me', rank: 7, rating: 1500, games: 10, wins: 6, losses: 4 }],
    me: [{ user_id: me, name: 'me', rank: 7, rating: 1500, games: 10, wins: 6, losses: 4 }],
    season,
  })

  it('selects the answered season for season 0, offers it down to 1, and hides the own row in a past season', async () => {
    expect(seasonChoices(0)).toEqual([1])
    const fetchPage = vi.fn(async (_queue: string, season: number) => page(season === 0 ? 4 : season))
    const board = useLeaderboard(fetchPage, () => undefined)
    await board.load()
    expect([board.season.value, board.choices.value, board.pastSeason.value, board.ownRow.value?.rank]).toEqual([4, [4, 3, 2, 1], false, 7])
    board.chooseSeason(2)
    await vi.waitFor(() => expect(fetchPage).toHaveBeenLastCalledWith('1v1', 2, 0))
    await vi.waitFor(() => expect(board.loading.value).toBe(false))
    expect([board.season.value, board.pastSeason.value, board.ownRow.value]).toEqual([2, true, null])
  })

  it('drops an answer to an older request, failure included, and ignores choosing the shown queue', async () => {
    const answers: Array<(value: LeaderboardPage | Error) => void> = []
    const fetchPage = vi.fn(
      () => new Promise<LeaderboardPage>((resolve, reject) => answers.push((v) => (v instanceof Error ? reject(v) : resolve(v)))),
    )
    const failures: string[] = []
    const board = useLeaderboard(fetchPage, (code) => failures.push(code))
    void board.load()
    board.chooseQueue('1v1')
    board.chooseQueue('2v2')
    expect(fetchPage).toHaveBeenCalledTimes(2)
    answers[1]!({ ...page(3), records: [] })
    answers[0]!(new Error('request_failed'))
    await vi.waitFor(() => expect(board.loading.value).toBe(false))
    expect([board.records.value, board.failed.value, failures, board.season.value]).toEqual([[], false, [], 3])
  })

  it.each([
    ['queue', (board: ReturnType<typeof useLeaderboard>) => board.chooseQueue('2v2')],
    ['season', (board: ReturnType<typeof useLeaderboard>) => board.chooseSeason(2)],
  ])('a %s that cannot be read shows no rows of the previous one', async (_name, choose) => {
    const fetchPage = vi.fn(async (queue: string, season: number) => {
      if (queue === '2v2' || season === 2) throw new Error('request_failed')
      return page(4)
    })
    const failures: string[] = []
    const board = useLeaderboard(fetchPage, (code) => failures.push(code))
    await board.load()
    expect(board.records.value).toHaveLength(1)
    choose(board)
    await vi.waitFor(() => expect(board.loading.value).toBe(false))
    expect([board.records.value, board.ownRow.value, board.more.value, board.failed.value, failures]).toEqual([[], null, false, true, ['request_failed']])
  })
})
