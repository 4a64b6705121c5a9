// Compile-time proof that the locales agree: the same key paths, and every text the
// same named placeholders. A mismatch makes the constants below fail to type-check,
// and the error names the offending key.
import type zhTexts from './tables/zh-CN'
import type enTexts from './tables/en'
import type deskZh from './tables/desk.zh-CN'
import type deskEn from './tables/desk.en'

/** The named placeholders of a message text, as a union of names. */
export type Placeholders<S extends string> = S extends `${string}{${infer Name}}${infer Rest}`
  ? Name | Placeholders<Rest>
  : never

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false
type Join<Path extends string, K> = K extends string | number ? (Path extends '' ? `${K}` : `${Path}.${K}`) : never

/** Every disagreement between two tables, as "key: reason" texts; never when they agree. */
export type TableDiff<A, B, Path extends string = ''> = A extends string
  ? B extends string
    ? Same<Placeholders<A>, Placeholders<B>> extends true
      ? never
      : `${Path}: placeholders differ`
    : `${Path}: text in one table only`
  : A extends readonly string[]
    ? B extends readonly string[]
      ? Same<A['length'], B['length']> extends true
        ? Same<Placeholders<A[number]>, Placeholders<B[number]>> extends true
          ? never
          : `${Path}: placeholders differ`
        : `${Path}: lists of different length`
      : `${Path}: list in one table only`
    : {
        [K in keyof A | keyof B]: K extends keyof A
          ? K extends keyof B
            ? TableDiff<A[K], B[K], Join<Path, K>>
            : `${Join<Path, K>}: missing in the second table`
          : `${Join<Path, K>}: missing in the first table`
      }[keyof A | keyof B]

type Agree<A, B> = [TableDiff<A, B>] extends [never] ? true : TableDiff<A, B>

export const webTablesAgree: Agree<typeof zhTexts, typeof enTexts> = true
export const desktopTablesAgree: Agree<typeof deskZh, typeof deskEn> = true
