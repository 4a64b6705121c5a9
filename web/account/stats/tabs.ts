/** The statistics section's tabs. */
export const statsTabs = [
  { to: 'stats', label: 'desk.stats.mine' },
  { to: 'leaderboard', label: 'desk.stats.board' },
] as const
