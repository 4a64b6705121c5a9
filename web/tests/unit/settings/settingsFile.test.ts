import { describe, expect, it } from 'vitest'
import { fallbackSettings, readGameSettings, writeGameSettings, type GameSettingValues } from '../../../game/settings/gameSettings'
import { iniValue, setIniValue } from '../../../game/settings/iniText'

// Text of one character per byte, as the file holds it. Built by hand, so the test runs the same
// under Node and in chromium (whose 'latin1' decoder changes bytes 0x80-0x9F).
const bytes = (text: string): Uint8Array => Uint8Array.from(text, (char) => char.charCodeAt(0))
const text = (data: Uint8Array): string => Array.from(data, (byte) => String.fromCharCode(byte)).join('')

/** A case: what it shows; the file's text (null: no file); values it reads as; the changed
 * values; the text saved. */
type Case = [name: string, file: string | null, reads: Partial<GameSettingValues>, change: Partial<GameSettingValues>, saved: string]

const cases: Case[] = [
  [
    'a zoom factor reads as a percentage; a zoom off the list, a scroll rate past its range and a loud volume are mended',
    '[QELM]\nZoom=1.5\n[Options]\nScrollRate=9\n[Audio]\nSoundVolume=1.3\n', { zoom: 150, scrollRate: 6, soundVolume: 1 },
    { soundVolume: 0.7, zoom: 250 }, '[QELM]\nZoom=250\n[Options]\nScrollRate=9\n[Audio]\nSoundVolume=0.700000\n',
  ],
  [
    'a zoom of 175 is no choice',
    '[qelm]\nzoom = 175\n', { zoom: 0 },
    { sidebar: 150 }, '[qelm]\nzoom = 175\nSidebar=150\n',
  ],
  [
    'a key given twice: the last wins, and a save keeps only the first line, rewritten',
    '[QELM]\nFullScreen=Yes\nZoom=200\n[Audio]\n[QELM]\nFullScreen=no\nSidebar=100\n', { fullScreen: false, zoom: 200, sidebar: 100 },
    { fullScreen: true }, '[QELM]\nFullScreen=yes\nZoom=200\n[Audio]\n[QELM]\nSidebar=100\n',
  ],
  [
    'the text before "=" stays as written; the old value and its comment go',
    '[QELM]\n  Zoom =2 ; battle zoom\n', { zoom: 200 },
    { zoom: 300 }, '[QELM]\n  Zoom =300\n',
  ],
  [
    'a new key goes after the last non-blank line of its section, before the blank line',
    '[QELM]\nZoom=100\n; keep\nSidebar=150\n\n[Options]\nToolTips=no\n', { zoom: 100, sidebar: 150, tooltips: false, shiftQueue: false },
    { shiftQueue: true }, '[QELM]\nZoom=100\n; keep\nSidebar=150\nShiftQueue=yes\n\n[Options]\nToolTips=no\n',
  ],
  [
    'a key of an empty section goes right after its header',
    '[Audio]\n\n[QELM]\nZoom=100\n', {},
    { inGameMusic: false }, '[Audio]\nInGameMusic=no\n\n[QELM]\nZoom=100\n',
  ],
  [
    'a missing section is appended after one blank line, and the file ends with a line end',
    '[QELM]\nZoom=100\n\n\n', { tooltips: true },
    { tooltips: false, scrollRate: 2 }, '[QELM]\nZoom=100\n\n[Options]\nScrollRate=2\nToolTips=no\n',
  ],
  [
    'CR LF line ends stay CR LF throughout',
    '[Options]\r\nDetailLevel=1\r\n\r\n[Audio]\r\nVoiceVolume=0.25\r\n', { detail: 1, voiceVolume: 0.25 },
    { detail: 0, voiceVolume: 0.5, wheelZoom: true }, '[Options]\r\nDetailLevel=0\r\n\r\n[Audio]\r\nVoiceVolume=0.500000\r\n\r\n[QELM]\r\nMouseWheelZoom=yes\r\n',
  ],
  [
    'no file: every fallback, and the new file has LF line ends',
    null, fallbackSettings(),
    { fullScreen: true, zoom: 0 }, '[QELM]\nFullScreen=yes\nZoom=0\n',
  ],
  [
    'an empty file is the same as none',
    '', { scoreVolume: 0.4 },
    { scoreVolume: 1 }, '[Audio]\nScoreVolume=1.000000\n',
  ],
  [
    'bytes outside ASCII in comments and other keys survive unchanged',
    '; caf\xe9 \x80\x93\x9d\xff\n[QELM]\nName=\xc4\xe3\xba\xc3\nZoom=100 ; \xe9t\xe9\n', { zoom: 100 },
    { zoom: 150 }, '; caf\xe9 \x80\x93\x9d\xff\n[QELM]\nName=\xc4\xe3\xba\xc3\nZoom=150\n',
  ],
  [
    'unreadable values read as the fallback and stay untouched unless changed',
    '[QELM]\nFullScreen=maybe\nSidebar=wide\nShiftQueueCount=0x10\n[Options]\nDetailLevel=\n;ToolTips=no\nAutoScroll=No\n', { fullScreen: false, sidebar: 100, shiftQueueCount: 5, detail: 2, tooltips: true, autoScroll: false },
    { shiftQueueCount: 12 }, '[QELM]\nFullScreen=maybe\nSidebar=wide\nShiftQueueCount=12\n[Options]\nDetailLevel=\n;ToolTips=no\nAutoScroll=No\n',
  ],
  [
    'keys outside their section do not count, and a range drops the fraction',
    'Zoom=300\n[Options]\nZoom=300\nScrollRate=4.9\n[QELM]\nShiftQueueCount=-3\n', { zoom: 0, scrollRate: 4, shiftQueueCount: 1 },
    { zoom: 400 }, 'Zoom=300\n[Options]\nZoom=300\nScrollRate=4.9\n[QELM]\nShiftQueueCount=-3\nZoom=400\n',
  ],
]

describe('the engine settings file', () => {
  it.each(cases)('%s', (_, file, reads, change, saved) => {
    const current = file === null ? null : bytes(file)
    expect(readGameSettings(current)).toMatchObject(reads)
    const written = writeGameSettings(current, change as GameSettingValues)
    expect(text(written)).toBe(saved)
    expect(written).toEqual(bytes(saved))
  })

  it('keeps every byte 0x00-0xFF of the file through a save', () => {
    const all = Array.from({ length: 256 }, (_, byte) => byte)
    const file = new Uint8Array([...bytes('; '), ...all, ...bytes('\n[QELM]\nZoom=100\n')])
    const written = writeGameSettings(file, { zoom: 200 })
    expect(written).toEqual(new Uint8Array([...bytes('; '), ...all, ...bytes('\n[QELM]\nZoom=200\n')]))
  })
})

describe('iniValue and setIniValue', () => {
  it('compare section and key names without letter case and read up to a comment', () => {
    const lines = ['[ Audio ]', ' soundvolume = 0.5 ; loud', '[audio]', 'SOUNDVOLUME=0.25']
    expect(iniValue(lines, 'AUDIO', 'SoundVolume')).toBe('0.25')
    expect(iniValue(lines, 'Audio', 'Missing')).toBeNull()
    expect(setIniValue(lines, 'Audio', 'SoundVolume', '1')).toEqual(['[ Audio ]', ' soundvolume =1', '[audio]'])
  })

  it('a line with "[" but no "]" is no header', () => {
    expect(iniValue(['[QELM]', '[broken', 'Zoom=2'], 'QELM', 'Zoom')).toBe('2')
  })
})

describe('a hostile settings file', () => {
  // Runs of blanks inside lines once cost the square of their length: minutes for this file. The
  // real cost is tens of milliseconds; the bound stays far from both, so that a loaded machine
  // with two cores (where this once took a second) cannot fail it while a square cost still does.
  it('of 4 MiB with long runs of blanks reads and saves without a cost that grows as the square', () => {
    const run = ' '.repeat(150_000)
    const lines = [`[QELM]`, `Zoom=${run}x${run}`, `${run};${run}`, `[${run}`, `Key${run}=${run}1`]
    let file = lines.join('\n')
    while (file.length < 4 * 1024 * 1024) file += `\n${run}x`
    const current = bytes(file)
    const started = performance.now()
    const read = readGameSettings(current)
    const written = writeGameSettings(current, { zoom: 200 })
    expect(performance.now() - started).toBeLessThan(10_000)
    expect(read).toMatchObject({ zoom: fallbackSettings().zoom })
    expect(text(written)).toContain('Zoom=200')
  })
})
