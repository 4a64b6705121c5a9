import { createI18n } from 'vue-i18n'
import zhTexts from './tables/zh-CN'
import enTexts from './tables/en'
import deskZh from './tables/desk.zh-CN'
import deskEn from './tables/desk.en'
import './check'

export type LocaleCode = 'zh-CN' | 'en'

/** The locale list, in menu order; labels are shown unchanged in every locale. */
export const locales: readonly { code: LocaleCode; label: string }[] = [
  { code: 'zh-CN', label: '简体中文' },
  { code: 'en', label: 'English' },
]

export const fallbackLocale: LocaleCode = 'zh-CN'
export const localeStorageKey = 'qelm.locale'

/** Desktop-only texts of each locale: the `desk` group and the overrides of web keys. */
export const desktopTexts = { 'zh-CN': deskZh, en: deskEn } as const

function isLocaleCode(value: unknown): value is LocaleCode {
  return locales.some((entry) => entry.code === value)
}

/** The stored choice when it names a known locale, else the browser's language. */
export function initialLocale(): LocaleCode {
  let stored: string | null = null
  try {
    stored = localStorage.getItem(localeStorageKey)
  } catch {
    stored = null
  }
  if (isLocaleCode(stored)) return stored
  const tag = typeof navigator === 'undefined' ? '' : navigator.language || ''
  return tag.toLowerCase().startsWith('zh') ? 'zh-CN' : 'en'
}

// Messages at start: the web table of each locale with the `desk` group already in it,
// so desktop texts resolve in every build; the overrides wait for the desktop merge.
const startMessages = {
  'zh-CN': { ...zhTexts, desk: deskZh.desk },
  en: { ...enTexts, desk: deskEn.desk },
}

/** Which form of a text "one form | other form" a count takes: Chinese has one form for every
 * count; English takes the first for one and the second for any other count (0 included). */
const englishPlural = new Intl.PluralRules('en')
export const pluralRules = {
  'zh-CN': (): number => 0,
  en: (choice: number, choicesLength: number): number =>
    Math.min(englishPlural.select(Math.abs(choice)) === 'one' ? 0 : 1, choicesLength - 1),
}

export const i18n = createI18n({
  legacy: false,
  locale: initialLocale(),
  fallbackLocale,
  messages: startMessages,
  pluralRules,
  missingWarn: false,
  fallbackWarn: false,
  // A key found in neither the current locale nor the fallback: an unknown error code
  // shows the current locale's "request failed" text, any other key shows itself.
  missing: (_locale, key) => (key.startsWith('errors.') ? requestFailedText() : key),
})

function requestFailedText(): string {
  return i18n.global.t('errors.request_failed')
}

/** Makes a locale current: texts, the root element's language and the stored choice. */
export function setLocale(code: LocaleCode): void {
  i18n.global.locale.value = code
  if (typeof document !== 'undefined') document.documentElement.lang = code
  try {
    localStorage.setItem(localeStorageKey, code)
  } catch {
    // The switch still holds for this page's lifetime.
  }
}

export function currentLocale(): LocaleCode {
  return i18n.global.locale.value as LocaleCode
}

// A compiled message is an object too; it is recognised by its node type 0 and body.
function isMessageLeaf(value: unknown): boolean {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return true
  const node = value as Record<string, unknown>
  return (node.type === 0 || node.t === 0) && ('body' in node || 'b' in node)
}

type Tree = Record<string, unknown>

function mergeTexts(target: Tree, source: Tree): Tree {
  const merged: Tree = { ...target }
  for (const [key, value] of Object.entries(source)) {
    const present = merged[key]
    merged[key] =
      !isMessageLeaf(value) && present !== undefined && !isMessageLeaf(present)
        ? mergeTexts(present as Tree, value as Tree)
        : value
  }
  return merged
}

/**
 * The desktop start-up merge: each locale's desktop table goes over that locale's
 * messages key by key, replacing the keys it holds.
 */
export function mergeDesktopTexts(): void {
  for (const code of Object.keys(desktopTexts) as LocaleCode[]) {
    const current = i18n.global.getLocaleMessage(code) as unknown as Tree
    const merged = mergeTexts(current, desktopTexts[code] as unknown as Tree)
    i18n.global.setLocaleMessage(code, merged as never)
  }
}

export const t = (key: string, named?: Record<string, unknown>): string =>
  named ? i18n.global.t(key, named) : i18n.global.t(key)
