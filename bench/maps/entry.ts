// Runs in the page: times the map reader and the digest on an 8 MiB map.
import { sha256Hex } from '../../web/game/maps/bytes'
import { parseMapInfo } from '../../web/game/maps/mapInfo'

/** An 8 MiB map: a real head, 16 start positions and about 130,000 comment and key lines,
 * with windows-1252 bytes in the text. */
function bigMap(size: number): Uint8Array {
  const head = '[Basic]\nName=\x93Bench\x94 \x80 map\nMaxPlayers=16\n[Map]\nSize=0,0,200,200\nLocalSize=2,4,196,190\nTheater=SNOW\n[Waypoints]\n'
  const points = Array.from({ length: 16 }, (_, n) => `${n}=${(20 + n * 10) * 1000 + 30 + n * 7}`).join('\n')
  const bytes = new Uint8Array(size)
  let at = 0
  const put = (text: string): void => {
    for (let i = 0; i < text.length && at < size; i++) bytes[at++] = text.charCodeAt(i) & 0xff
  }
  put(`${head}${points}\n[Tiles]\n`)
  for (let n = 0; at < size; n++) put(n % 3 === 0 ? `; packed data line ${n}\n` : `${n}=BQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n`)
  return bytes
}

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = sorted.length >> 1
  return sorted.length % 2 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2
}

export async function run(rounds: number): Promise<{ parseMs: number; digestMs: number; players: number; bytes: number }> {
  const bytes = bigMap(8 * 1024 * 1024)
  const parse: number[] = []
  const digest: number[] = []
  let players = 0
  for (let i = 0; i < rounds; i++) {
    let start = performance.now()
    players = parseMapInfo(bytes)?.players ?? 0
    parse.push(performance.now() - start)
    start = performance.now()
    await sha256Hex(bytes)
    digest.push(performance.now() - start)
  }
  return { parseMs: median(parse), digestMs: median(digest), players, bytes: bytes.length }
}
