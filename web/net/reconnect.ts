/** The wait before reconnect attempt `n`: half of d plus a random share of the other half,
 * d = min(30 s, 1 s × 2^n), in whole milliseconds (halves up). */
export function reconnectDelay(n: number, r: number = Math.random()): number {
  const d = Math.min(30000, 1000 * 2 ** n)
  return Math.floor(d / 2 + (d / 2) * r + 0.5)
}
