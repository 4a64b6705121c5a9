import { afterEach, describe, expect, it, vi } from 'vitest'
import zhTexts from '../../shared/locales/tables/zh-CN'
import enTexts from '../../shared/locales/tables/en'
import deskZh from '../../shared/locales/tables/desk.zh-CN'
import deskEn from '../../shared/locales/tables/desk.en'
import { i18n, initialLocale, mergeDesktopTexts, setLocale, type LocaleCode } from '../../shared/locales'

type Tree = { readonly [key: string]: unknown }

/** Key paths of a table; a list counts as one key. */
function keyPaths(tree: Tree, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([key, value]) => {
    const path = prefix ? `${prefix}.${key}` : key
    return typeof value === 'string' || Array.isArray(value) ? [path] : keyPaths(value as Tree, path)
  })
}

function leaves(tree: Tree, prefix = ''): [string, string][] {
  return Object.entries(tree).flatMap(([key, value]): [string, string][] => {
    const path = prefix ? `${prefix}.${key}` : key
    if (typeof value === 'string') return [[path, value]]
    if (Array.isArray(value)) return value.map((text, i): [string, string] => [`${path}.${i}`, text as string])
    return leaves(value as Tree, path)
  })
}

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{([^}]*)\}/g)].map((m) => m[1]!))].sort()
}

function tr(locale: LocaleCode, key: string, named: Record<string, unknown> = {}): string {
  return i18n.global.t(key, named, { locale })
}

describe('the tables', () => {
  it('hold 40 groups and 836 keys in each web table', () => {
    for (const table of [zhTexts, enTexts]) {
      expect(Object.keys(table)).toHaveLength(40)
      expect(keyPaths(table)).toHaveLength(836)
    }
  })

  // The desk group also says when a desktop has no tray to hide the window in (desk.close.noTray).
  it('hold the desk group (158 keys in 19 sub-groups) and 7 overrides per desktop table', () => {
    for (const table of [deskZh, deskEn]) {
      expect(Object.keys(table.desk)).toHaveLength(19)
      expect(keyPaths(table.desk)).toHaveLength(158)
      expect(keyPaths(table)).toHaveLength(165)
      const overrides = keyPaths(table).filter((key) => !key.startsWith('desk.'))
      expect(overrides.sort()).toEqual(
        [
          'errors.engine_failed',
          'errors.no_executable',
          'errors.retail_incomplete',
          'game.noExecutable',
          'game.pickExecutable',
          'gameSettings.reloadNote',
          'settings.alertsHint',
        ].sort(),
      )
    }
  })

  it('agree on keys and placeholders between the locales', () => {
    for (const [zh, en] of [
      [zhTexts, enTexts],
      [deskZh, deskEn],
    ] as const) {
      const zhLeaves = new Map(leaves(zh))
      const enLeaves = new Map(leaves(en))
      expect([...enLeaves.keys()].sort()).toEqual([...zhLeaves.keys()].sort())
      for (const [key, text] of zhLeaves) expect(placeholders(enLeaves.get(key)!), key).toEqual(placeholders(text))
    }
  })

  it('override only keys that the web tables hold', () => {
    const web = new Set(keyPaths(enTexts))
    for (const key of keyPaths(deskEn).filter((k) => !k.startsWith('desk.'))) expect(web.has(key), key).toBe(true)
  })

  it('use no linked-message at signs outside literals, and plural bars only between two forms of a count', () => {
    for (const [key, text] of [...leaves(zhTexts), ...leaves(enTexts), ...leaves(deskZh), ...leaves(deskEn)]) {
      expect(text.replace("{'@'}", ''), key).not.toMatch(/@/)
      if (!text.includes('|')) continue
      const forms = text.split(' | ')
      expect(forms, key).toHaveLength(2)
      expect(forms.every((form) => !form.includes('|') && placeholders(form).join() === placeholders(text).join()), key).toBe(true)
    }
  })
})

const errorCodes = [
  'request_failed', 'network_error', 'service_unavailable', 'rate_limited', 'unauthorized', 'request_timeout',
  'session_replaced', 'invalid_request', 'unknown_operation', 'not_found', 'request_conflict', 'socket_required',
  'not_ready', 'node_draining', 'wrong_node', 'node_switch_declined', 'forbidden',
  'engine_running', 'engine_failed', 'retail_incomplete', 'engine_missing', 'no_spawn_support', 'canvas_missing',
  'no_resources', 'no_gpu', 'insecure', 'no_executable', 'reload_required', 'desktop_only', 'no_campaign_support',
  'campaigns_unavailable', 'loading', 'launch_failed', 'map_missing', 'invalid_map', 'map_too_large', 'map_digest',
  'map_removed', 'map_pending', 'map_offset', 'invalid_map_chunk', 'map_changed', 'invalid_replay', 'replay_failed',
  'invalid_mode', 'game_other_node', 'not_friends', 'map_mismatch', 'invalid_name', 'invalid_cursor',
  'invalid_latency', 'invalid_options', 'invalid_slot', 'latency_changed', 'use_room_create', 'user_not_found',
  'friend_self', 'spectators_full', 'room_password', 'room_full', 'room_unavailable', 'room_kicked',
  'build_mismatch', 'already_joined', 'invalid_room', 'stale_revision', 'color_taken', 'start_taken',
  'not_in_room', 'room_locked', 'invalid_chat', 'muted', 'start_failed', 'channel_unavailable', 'invalid_queue',
  'queue_unavailable', 'start_rejected', 'unknown_match', 'rooms_unavailable',
  'invalid_credentials', 'missing_credentials', 'name_unavailable', 'email_taken', 'invalid_username',
  'invalid_email', 'invalid_password', 'password_mismatch', 'wrong_current_password', 'guest_disabled',
  'invalid_token', 'provider_disabled',
]

const builtKeys: [string, readonly (string | number)[]][] = [
  ['errors', errorCodes],
  ['presence', ['online', 'offline', 'room', 'in_game']],
  ['modes', ['normal', 'custom', 'ranked']],
  ['gameModes', [1, 2, 3, 5, 6, 7, 8, 9]],
  ['mapTags', ['standard', 'teamgame', 'megawealth', 'duel', 'meatgrind', 'navalwar', 'cooperative']],
  ['theaters', ['TEMPERATE', 'SNOW', 'URBAN', 'DESERT', 'NEWURBAN', 'LUNAR']],
  ['countries', ['americans', 'korea', 'france', 'germany', 'britain', 'libya', 'iraq', 'cuba', 'russia', 'yuri']],
  ['sides', ['allied', 'soviet', 'yuri']],
  ['colors', ['gold', 'red', 'blue', 'green', 'orange', 'sky', 'purple', 'pink']],
  ['difficulty', ['easy', 'normal', 'hard']],
  ['speeds', [0, 1, 2, 3, 4, 5, 6]],
  ['blockers', ['mode_no_ai', 'mode_no_teams', 'mode_needs_teams', 'mode_all_allied', 'spectators_with_ai',
    'too_many_players', 'room_locked', 'player_disconnected', 'players_not_ready', 'not_enough_players',
    'build_mismatch', 'map_mismatch']],
  ['abort', ['start_cancelled', 'start_timeout']],
  ['system', ['joined', 'left', 'timed_out', 'kicked', 'host_changed', 'game_started', 'start_failed']],
  ['stats', ['win', 'loss', 'draw', 'left', 'unknown', 'aborted', 'disputed']],
  ['lobby', ['waiting', 'playing', 'full']],
  ['library', ['official', 'public', 'private']],
  ['create', ['normalHint', 'customHint']],
]

describe('keys built from data', () => {
  it.each(builtKeys)('every %s key exists in both locales', (group, values) => {
    for (const locale of ['zh-CN', 'en'] as const) {
      for (const value of values) {
        expect(i18n.global.te(`${group}.${value}`, locale), `${locale} ${group}.${value}`).toBe(true)
      }
    }
  })

  it('has an English text for every error code, and no more codes than the set', () => {
    expect(Object.keys(enTexts.errors).sort()).toEqual([...errorCodes].sort())
  })
})

describe('messages', () => {
  it('fill named placeholders and render the literal at sign', () => {
    expect(tr('en', 'room.seatCount', { n: 3, max: 8 })).toBe('Players 3/8')
    expect(tr('zh-CN', 'room.seatCount', { n: 3, max: 8 })).toBe('玩家 3/8')
    expect(tr('en', 'auth.emailPh')).toBe('name@example.com')
    expect(tr('zh-CN', 'auth.emailPh')).toContain('@')
    expect(tr('en', 'speeds.0')).toBe('Extreme')
    expect(tr('en', 'speeds.6')).toBe('Slowest')
    expect(tr('en', 'desk.tray.search', { queue: '1v1' })).toBe('Find a 1v1 match')
  })

  it.each([
    ['auth.sent', 'If that email is registered, a reset link is on its way. It is valid for 30 minutes.'],
    ['auth.resendLink', 'Get a new reset link'],
    ['auth.remember', 'Remember me'],
    ['auth.oauthFailed', 'Sign-in failed. Please try again.'],
    ['errors.invalid_credentials', 'Wrong username/email or password'],
    ['errors.name_unavailable', 'That username is taken'],
    ['errors.email_taken', 'That email is registered'],
    ['errors.guest_disabled', 'Guest play is disabled on this server'],
    ['errors.invalid_token', 'The link is invalid or expired'],
    ['errors.invalid_password', 'Passwords need at least 8 characters'],
    ['errors.request_failed', 'Request failed'],
  ])('the sign-in pages read %s as the fixed English text', (key, text) => {
    expect(tr('en', key)).toBe(text)
  })

  it('show "request failed" for an unknown error code and the path for any other unknown key', () => {
    i18n.global.locale.value = 'en'
    expect(i18n.global.t('errors.brand_new_code')).toBe('Request failed')
    i18n.global.locale.value = 'zh-CN'
    expect(i18n.global.t('errors.brand_new_code')).toBe('请求失败')
    expect(tr('en', 'nav.nowhere')).toBe('nav.nowhere')
    expect(tr('zh-CN', 'abort.some_reason')).toBe('abort.some_reason')
    expect(i18n.global.te('abort.some_reason')).toBe(false)
  })

  it('falls back to the zh-CN text before the missing-key rule applies', () => {
    const saved = i18n.global.getLocaleMessage('zh-CN')
    i18n.global.mergeLocaleMessage('zh-CN', { errors: { only_in_zh: '仅中文' }, nav: { onlyInZh: '仅中文' } })
    try {
      expect(tr('en', 'errors.only_in_zh')).toBe('仅中文')
      expect(tr('en', 'nav.onlyInZh')).toBe('仅中文')
    } finally {
      i18n.global.setLocaleMessage('zh-CN', saved)
    }
  })
})

describe('locale choice', () => {
  afterEach(() => {
    localStorage.clear()
  })

  function withLanguage(tag: string) {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag)
  }

  it.each([
    [null, 'zh-TW', 'zh-CN'],
    [null, 'zh-HK', 'zh-CN'],
    [null, 'zh', 'zh-CN'],
    [null, 'en-GB', 'en'],
    [null, 'fr-FR', 'en'],
    [null, 'de', 'en'],
    ['en', 'zh-CN', 'en'],
    ['zh-CN', 'en-US', 'zh-CN'],
    ['ja', 'zh-CN', 'zh-CN'],
    ['ja', 'en-US', 'en'],
  ])('stored %j with browser %s starts in %s', (stored, tag, expected) => {
    if (stored) localStorage.setItem('qelm.locale', stored)
    withLanguage(tag)
    expect(initialLocale()).toBe(expected)
  })

  it('ignores storage that throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('blocked')
    })
    withLanguage('en-US')
    expect(initialLocale()).toBe('en')
  })

  it('setLocale switches the texts, the root language and the stored choice', () => {
    setLocale('en')
    expect(i18n.global.t('nav.login')).toBe('Sign in')
    expect(document.documentElement.lang).toBe('en')
    expect(localStorage.getItem('qelm.locale')).toBe('en')
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full')
    })
    setLocale('zh-CN')
    expect(i18n.global.t('nav.login')).toBe('登录')
    expect(document.documentElement.lang).toBe('zh-CN')
  })
})

describe('short texts of the zh-CN table say what their control does', () => {
  it.each([
    // The replay list's button plays the replay, not "a game".
    ['stats.play', '播放'],
    // A closed seat's state, not the verb "close" of the button beside it.
    ['room.closed', '已关闭'],
    ['room.closeSlot', '关闭位置'],
  ])('%s reads %j', (key, text) => {
    expect(tr('zh-CN', key)).toBe(text)
  })
})

describe('the desktop merge', () => {
  it('applies the overrides only after the merge; desk texts resolve before and after', () => {
    expect(tr('en', 'errors.no_executable')).toBe('Select the game executable first')
    expect(tr('en', 'game.pickExecutable')).toBe('Choose executable')
    expect(tr('en', 'desk.window.close')).toBe('Close')
    expect(tr('zh-CN', 'desk.window.close')).toBe('关闭')
    const untouched = tr('en', 'errors.room_full')

    mergeDesktopTexts()

    expect(tr('en', 'errors.no_executable')).toBe("Couldn't find the game engine. Reinstall the client")
    expect(tr('en', 'errors.engine_failed')).toBe('The game stopped unexpectedly')
    expect(tr('en', 'settings.alertsHint')).toBe(deskEn.settings.alertsHint)
    expect(tr('zh-CN', 'gameSettings.reloadNote')).toBe(deskZh.gameSettings.reloadNote)
    expect(tr('en', 'errors.room_full')).toBe(untouched)
    expect(tr('en', 'game.readyCount', { n: 1, total: 3 })).toBe('1 of 3 done')
    expect(tr('en', 'desk.window.close')).toBe('Close')
  })
})

// Counts take the form their number asks for in each locale: English one and other, Chinese one
// form for all.
describe('plural forms', () => {
  const cases: Array<[string, Record<string, unknown>, number, string, string]> = [
    ['stats.mapRecord', { g: 1, r: '100%' }, 1, '1 game · 100% win rate', '1 局 · 胜率 100%'],
    ['stats.mapRecord', { g: 2, r: '50%' }, 2, '2 games · 50% win rate', '2 局 · 胜率 50%'],
    ['stats.mapRecord', { g: 0, r: '—' }, 0, '0 games · — win rate', '0 局 · 胜率 —'],
    ['library.playsShort', { n: '1' }, 1, '1 play', '1 次游玩'],
    ['library.playsShort', { n: '1,200' }, 1200, '1,200 plays', '1,200 次游玩'],
    ['maps.players', { n: 1 }, 1, '1 player', '1 人'],
    ['maps.players', { n: 8 }, 8, '8 players', '8 人'],
  ]
  it.each(cases)('%s %j (count %i) reads "%s" and "%s"', (key, named, count, en, zh) => {
    expect(i18n.global.t(key, named, { locale: 'en', plural: count })).toBe(en)
    expect(i18n.global.t(key, named, { locale: 'zh-CN', plural: count })).toBe(zh)
  })

  it('are chosen by the count named n when no count is given', () => {
    expect([1, 3].map((n) => tr('en', 'library.total', { n }))).toEqual(['1 map', '3 maps'])
    expect([1, 3].map((n) => tr('en', 'room.showSlots', { n }))).toEqual(['Show 1 more slot', 'Show 3 more slots'])
  })

  it('leave no English count text with a plural noun in one form only', () => {
    const counted = leaves(enTexts as Tree).filter(([, text]) => /\{(n|g)\} (rooms|maps|plays|players|games|missions|files)\b/.test(text))
    expect(counted.filter(([, text]) => !text.includes(' | '))).toEqual([])
  })
})
