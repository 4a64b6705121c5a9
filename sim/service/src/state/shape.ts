// Checks of what a kept file holds, before it is taken in.

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) && !Buffer.isBuffer(value);

export const isString = (value: unknown): value is string => typeof value === 'string';

export const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export const isStringArray = (value: unknown): value is string[] => Array.isArray(value) && value.every(isString);

// A [key, value] pair (an entry of a Map as kept), its value checked.
export const isPair = <T>(value: unknown, check: (item: unknown) => item is T): value is [string, T] =>
  Array.isArray(value) && value.length === 2 && isString(value[0]) && check(value[1]);

// A list of such pairs.
export const isPairList = <T>(value: unknown, check: (item: unknown) => item is T): value is [string, T][] =>
  Array.isArray(value) && value.every((pair) => isPair(pair, check));

// Takes the entries of a kept list one by one; answers how many did not read (`take` answers false).
export function takeEach(entries: unknown, take: (entry: unknown) => boolean): number {
  if (!Array.isArray(entries)) throw new Error('not a list');
  let dropped = 0;
  for (const entry of entries) {
    let taken = false;
    try {
      taken = take(entry);
    } catch {
      taken = false;
    }
    if (!taken) dropped++;
  }
  return dropped;
}
