/** The symbols of the page's icon sprite (index.html), in sprite order. */
export const iconNames = [
  'search', 'globe', 'more', 'link', 'arrow-right', 'download', 'browser', 'devices', 'star', 'github',
  'chevron-down', 'user', 'users', 'user-plus', 'trophy', 'eye', 'lock', 'map', 'home', 'bolt',
  'plus-square', 'plus', 'clipboard', 'chart', 'settings', 'refresh', 'x', 'send', 'check', 'menu',
  'bell', 'help', 'message', 'folder', 'gamepad', 'crown', 'terminal', 'windows', 'apple',
  'faction-soviet', 'faction-allied', 'faction-yuri', 'play',
] as const

export type IconName = (typeof iconNames)[number]
