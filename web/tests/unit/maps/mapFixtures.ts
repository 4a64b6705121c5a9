// Map files for tests: INI text (Latin-1 characters stand for their bytes) with raw bytes
// where a test needs them.

/** Bytes of the parts: text one byte per character (code points up to 255), or raw bytes. */
export function bytesOf(...parts: (string | number[])[]): Uint8Array {
  const out: number[] = []
  for (const part of parts) {
    if (typeof part !== 'string') out.push(...part)
    else for (let i = 0; i < part.length; i++) out.push(part.charCodeAt(i) & 0xff)
  }
  return Uint8Array.from(out)
}

/** Waypoint lines 0..n-1 with distinct non-zero cells. */
export function waypoints(count: number, cell = (n: number) => 10000 + n * 1001): string {
  return Array.from({ length: count }, (_, n) => `${n}=${cell(n)}`).join('\n')
}

/** A small valid map: `players` start waypoints, a map section and a name. */
export function mapText({ name = 'Test Map', players = 2, extra = '' } = {}): string {
  return `[Basic]\nName=${name}\n[Map]\nSize=0,0,50,40\nTheater=SNOW\n[Waypoints]\n${waypoints(players)}\n${extra}`
}

/** A valid map padded with comment lines to exactly `size` bytes. */
export function mapOfSize(size: number, name = 'Big Map'): Uint8Array {
  const head = bytesOf(mapText({ name, players: 4 }))
  const out = new Uint8Array(size)
  out.set(head)
  let at = head.length
  while (at < size) {
    out[at++] = at % 64 === 0 ? 0x0a : at % 64 === 1 ? 0x3b : 0x41 + (at % 26)
  }
  return out
}
