import { describe, expect, it } from 'vitest'
import { fallbackSettings, readGameSettings, writeGameSettings, type GameSettingValues } from '../../../game/settings/gameSettings'
import { iniValue, setIniValue } from '../../../game/settings/iniText'

// Text of one character per byte, as the file holds it. Built by hand, so the test runs the same
// under Node and in chromium (whose 'latin1' decoder changes bytes 0x80-0x9F).
const bytes = (text: string): Uint8Array => Uint8Array.from(text, (char) => char.charCodeAt(0))
const text = (data: Uint8Array): string => Array.from(data, (byte) => String.fromCharCode(byte)).join('')

interface Case {
  name: string
  file: string | null
  reads: Partial<GameSettingValues>
  change: Partial<GameSettingValues>
  saved: string
}

const cases: Case[] = [
  {
    name: 'a zoom factor reads as a percentage; a zoom off the list, a scroll rate past its range and a loud volume are mended',
    file: '[QELM]\nZoom=1.5\n[Options]\nScrollRate=9\n[Audio]\nSoundVolume=1.3\n',
    reads: { zoom: 150, scrollRate: 6, soundVolume: 1 },
    change: { soundVolume: 0.7, zoom: 250 },
    saved: '[QELM]\nZoom=250\n[Options]\nScrollRate=9\n[Audio]\nSoundVolume=0.700000\n',
  },
  {
    name: 'a zoom of 175 is no choice',
    file: '[qelm]\nzoom = 175\n',
    reads: { zoom: 0 },
    change: { sidebar: 150 },
    saved: '[qelm]\nzoom = 175\nSidebar=150\n',
  },
  {
    name: 'a key given twice: the last wins, and a save keeps only the first line, rewritten',
    file: '[QELM]\nFullScreen=Yes\nZoom=200\n[Audio]\n[QELM]\nFullScreen=no\nSidebar=100\n',
    reads: { fullScreen: false, zoom: 200, sidebar: 100 },
    change: { fullScreen: true },
    saved: '[QELM]\nFullScreen=yes\nZoom=200\n[Audio]\n[QELM]\nSidebar=100\n',
  },
  {
    name: 'the text before "=" stays as written; the old value and its comment go',
    file: '[QELM]\n  Zoom =2 ; battle zoom\n',
    reads: { zoom: 200 },
    change: { zoom: 300 },
    saved: '[QELM]\n  Zoom =300\n',
  },
  {
    name: 'a new key goes after the last non-blank line of its section, before the blank line',
    file: '[QELM]\nZoom=100\n; keep\nSidebar=150\n\n[Options]\nToolTips=no\n',
    reads: { zoom: 100, sidebar: 150, tooltips: false, shiftQueue: false },
    change: { shiftQueue: true },
    saved: '[QELM]\nZoom=100\n; keep\nSidebar=150\nShiftQueue=yes\n\n[Options]\nToolTips=no\n',
  },
  {
    name: 'a key of an empty section goes right after its header',
    file: '[Audio]\n\n[QELM]\nZoom=100\n',
    reads: {},
    change: { inGameMusic: false },
    saved: '[Audio]\nInGameMusic=no\n\n[QELM]\nZoom=100\n',
  },
  {
    name: 'a missing section is appended after one blank line, and the file ends with a line end',
    file: '[QELM]\nZoom=100\n\n\n',
    reads: { tooltips: true },
    change: { tooltips: false, scrollRate: 2 },
    saved: '[QELM]\nZoom=100\n\n[Options]\nScrollRate=2\nToolTips=no\n',
  },
  {
    name: 'CR LF line ends stay CR LF throughout',
    file: '[Options]\r\nDetailLevel=1\r\n\r\n[Audio]\r\nVoiceVolume=0.25\r\n',
    reads: { detail: 1, voiceVolume: 0.25 },
    change: { detail: 0, voiceVolume: 0.5, wheelZoom: true },
    saved: '[Options]\r\nDetailLevel=0\r\n\r\n[Audio]\r\nVoiceVolume=0.500000\r\n\r\n[QELM]\r\nMouseWheelZoom=yes\r\n',
  },
  {
    name: 'no file: every fallback, and the new file has LF line ends',
    file: null,
    reads: fallbackSettings(),
    change: { fullScreen: true, zoom: 0 },
    saved: '[QELM]\nFullScreen=yes\nZoom=0\n',
  },
  {
    name: 'an empty file is the same as none',
    file: '',
    reads: { scoreVolume: 0.4 },
    change: { scoreVolume: 1 },
    saved: '[Audio]\nScoreVolume=1.000000\n',
  },
  {
    name: 'bytes outside ASCII in comments and other keys survive unchanged',
    file: '; caf\xe9 \x80\x93\x9d\xff\n[QELM]\nName=\xc4\xe3\xba\xc3\nZoom=100 ; \xe9t\xe9\n',
    reads: { zoom: 100 },
    change: { zoom: 150 },
    saved: '; caf\xe9 \x80\x93\x9d\xff\n[QELM]\nName=\xc4\xe3\xba\xc3\nZoom=150\n',
  },
  {
    name: 'unreadable values read as the fallback and stay untouched unless changed',
    file: '[QELM]\nFullScreen=maybe\nSidebar=wide\nShiftQueueCount=0x10\n[Options]\nDetailLevel=\n;ToolTips=no\nAutoScroll=No\n',
    reads: { fullScreen: false, sidebar: 100, shiftQueueCount: 5, detail: 2, tooltips: true, autoScroll: false },
    change: { shiftQueueCount: 12 },
    saved: '[QELM]\nFullScreen=maybe\nSidebar=wide\nShiftQueueCount=12\n[Options]\nDetailLevel=\n;ToolTips=no\nAutoScroll=No\n',
  },
  {
    name: 'keys outside their section do not count, and a range drops the fraction',
    file: 'Zoom=300\n[Options]\nZoom=300\nScrollRate=4.9\n[QELM]\nShiftQueueCount=-3\n',
    reads: { zoom: 0, scrollRate: 4, shiftQueueCount: 1 },
    change: { zoom: 400 },
    saved: 'Zoom=300\n[Options]\nZoom=300\nScrollRate=4.9\n[QELM]\nShiftQueueCount=-3\nZoom=400\n',
  },
]

describe('the engine settings file', () => {
  it.each(cases)('$name', ({ file, reads, change, saved }) => {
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
