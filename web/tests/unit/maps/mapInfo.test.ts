// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { parseMapInfo, startPreview } from '../../../game/maps/mapInfo'
import { bytesOf, mapText, waypoints } from './mapFixtures'

const map = (body: string) => bytesOf(`[Map]\nSize=0,0,50,40\n${body}`)

describe('player count', () => {
  it.each([
    ['waypoints 0 to 5, no MaxPlayers', `[Waypoints]\n${waypoints(6)}`, 6],
    ['MaxPlayers 10 with waypoints 0 to 9', `[Basic]\nMaxPlayers=10\n[Waypoints]\n${waypoints(10)}`, 10],
    ['MaxPlayers 10 with waypoint 7 missing', `[Basic]\nMaxPlayers=10\n[Waypoints]\n${waypoints(10).replace(/^7=.*$/m, '')}`, 7],
    ['waypoint 3 is -1', `[Waypoints]\n${waypoints(6).replace(/^3=.*$/m, '3=-1')}`, 3],
    ['a waypoint of 0 counts but voids MaxPlayers 10', `[Basic]\nMaxPlayers=10\n[Waypoints]\n${waypoints(10).replace(/^2=.*$/m, '2=0')}`, 8],
    ['twelve waypoints without MaxPlayers', `[Waypoints]\n${waypoints(12)}`, 8],
    ['MaxPlayers that is no number', `[Basic]\nMaxPlayers=ten\n[Waypoints]\n${waypoints(10)}`, 8],
    ['a waypoint value with trailing text', `[Waypoints]\n0=10010 start\n1=20020,x`, 2],
    ['waypoint keys past 29 are no start positions', `[Basic]\nMaxPlayers=30\n[Waypoints]\n${waypoints(31)}`, 30],
  ])('%s', (_, body, players) => {
    expect(parseMapInfo(map(body))?.players).toBe(players)
  })

  it.each([
    ['only one start waypoint', map(`[Waypoints]\n0=10010`)],
    ['a map section without any key line', bytesOf(`[Map]\n; nothing\n[Waypoints]\n${waypoints(4)}`)],
    ['no map section at all', bytesOf(`[Basic]\nName=X\n[Waypoints]\n${waypoints(4)}`)],
    ['empty bytes', new Uint8Array()],
  ])('%s is no map', (_, bytes) => {
    expect(parseMapInfo(bytes)).toBeNull()
  })
})

describe('map facts', () => {
  it.each([
    ['a plain name', 'Name=Lake Blitz', 'Lake Blitz'],
    ['a name of 120 characters is cut to 96', `Name=${'x'.repeat(120)}`, 'x'.repeat(96)],
    ['an empty name', 'Name=', 'Untitled map'],
    ['no name', 'Author=me', 'Untitled map'],
    ['a ";" cuts the name', 'Name=Rivers ; of blood', 'Rivers'],
    ['key names keep their letter case', 'name=lower', 'Untitled map'],
    ['a later line overwrites', 'Name=First\nName=Second', 'Second'],
  ])('%s', (_, basic, name) => {
    expect(parseMapInfo(bytesOf(mapText({ players: 2 }).replace('Name=Test Map', basic)))?.name).toBe(name)
  })

  it('reads bytes 0x80-0x9F as windows-1252 characters', () => {
    const bytes = bytesOf('[Basic]\nName=', [0x93], 'Red', [0x94], ' ', [0x80, 0x9d, 0xe9], '\n', `[Map]\nSize=0,0,50,40\n[Waypoints]\n${waypoints(2)}`)
    expect(parseMapInfo(bytes)?.name).toBe('\u201cRed\u201d \u20ac\u009d\u00e9')
  })

  it('reads size and theater, with CRLF lines, blanks and comments', () => {
    const text = '[Basic]\r\n  Name = Frost Bite  \r\n; whole comment\r\n\r\n[Map]\r\nSize = 0, 0, 120, 80 ; cells\r\nTheater=SNOW\r\n[Waypoints]\r\n0=10010\r\n1=20020\r\n'
    expect(parseMapInfo(bytesOf(text))).toEqual({ name: 'Frost Bite', players: 2, width: 120, height: 80, theater: 'SNOW' })
  })

  it('a size that is not four numbers gives no size', () => {
    expect(parseMapInfo(bytesOf(`[Map]\nSize=0,0,120\nTheater=DESERT\n[Waypoints]\n${waypoints(2)}`))).toEqual({
      name: 'Untitled map',
      players: 2,
      width: 0,
      height: 0,
      theater: 'DESERT',
    })
  })
})

// A 41 x 41 map: the full rectangle is 80 x 40 (aspect 2); LocalSize 5,3,16,10 gives the local
// rectangle x 10, y 3, 30 x 10 (aspect 3). Cell 30025 projects to (36, 7), cell 10010 to (41, -10.5).
const previewMap = (sections: string) => bytesOf(`[Map]\nSize=0,0,41,41\n${sections}\n[Waypoints]\n0=30025\n1=10010\n`)
const local = 'LocalSize=5,3,16,10'
const onFull = [{ x: 36 / 80, y: 7 / 40 }, { x: 41 / 80, y: 0 }]
const onLocal = [{ x: 26 / 30, y: 0.4 }, { x: 1, y: 0 }]

describe('start preview', () => {
  it.each([
    ['no local rectangle: the full one', '', { aspect: 2, points: onFull }],
    ['a local rectangle and no preview section: the local one', local, { aspect: 3, points: onLocal }],
    ['a preview aspect as close to both: the full one', `${local}\n[Preview]\nSize=0,0,5,2`, { aspect: 2.5, points: onFull }],
    ['a preview aspect closer to the local one', `${local}\n[Preview]\nSize=0,0,3,1`, { aspect: 3, points: onLocal }],
    ['a preview aspect closer to the full one', `${local}\n[Preview]\nSize=0,0,2,1`, { aspect: 2, points: onFull }],
    ['a preview size of zero height is none', `${local}\n[Preview]\nSize=0,0,2,0`, { aspect: 3, points: onLocal }],
    ['a local rectangle of width 1 is none', 'LocalSize=5,3,1,10', { aspect: 2, points: onFull }],
  ])('%s', (_, sections, expected) => {
    const preview = startPreview(previewMap(sections))!
    expect(preview.aspect).toBeCloseTo(expected.aspect, 12)
    expect(preview.points).toHaveLength(2)
    preview.points.forEach((point, i) => {
      expect(point.x).toBeCloseTo(expected.points[i]!.x, 12)
      expect(point.y).toBeCloseTo(expected.points[i]!.y, 12)
    })
  })

  it.each([
    ['width 1', '[Map]\nSize=0,0,1,40'],
    ['height 1', '[Map]\nSize=0,0,40,1'],
    ['no size', '[Map]\nTheater=SNOW'],
  ])('a map of %s has none', (_, text) => {
    expect(startPreview(bytesOf(`${text}\n[Waypoints]\n${waypoints(2)}`))).toBeNull()
  })

  it.each([
    ['a cell of 400 digits', `[Map]\nSize=0,0,41,41\n[Waypoints]\n0=${'9'.repeat(400)}\n1=10010`],
    ['a map size of 1e308', '[Map]\nSize=0,0,1e308,41\n[Waypoints]\n0=30025\n1=10010'],
    ['a preview size of 1e308 by 1e-308', '[Map]\nSize=0,0,41,41\nLocalSize=5,3,16,10\n[Preview]\nSize=0,0,1e308,1e-308\n[Waypoints]\n0=30025\n1=10010'],
    ['a local size of 1e308', '[Map]\nSize=0,0,41,41\nLocalSize=0,0,1e308,1e308\n[Waypoints]\n0=30025\n1=10010'],
  ])('%s gives no preview or a finite one, never Infinity or NaN markers', (_, text) => {
    const preview = startPreview(bytesOf(text))
    if (preview === null) return
    expect(Number.isFinite(preview.aspect) && preview.aspect > 0).toBe(true)
    for (const point of preview.points) expect([point.x, point.y].every(Number.isFinite)).toBe(true)
  })

  it('reads the file as windows-1252 without losing the waypoints after high bytes', () => {
    const bytes = bytesOf('[Basic]\nName=', [0x93, 0x94, 0x80], '\n', `[Map]\nSize=0,0,41,41\n[Waypoints]\n0=30025\n1=10010\n`)
    expect(startPreview(bytes)?.points).toHaveLength(2)
  })
})
