// The module's pairing rule: tickets of one queue and one build form a game of that queue's
// size, oldest tickets first, never with two tickets of the same user.

/** Players per game of each queue; any other queue is refused. */
export const queueSizes: Readonly<Record<string, number>> = { '1v1': 2, '2v2': 4 };

export interface PoolTicket {
  ticket: string;
  userId: string;
  queue: string;
  build: string;
}

/** The groups that can be formed now, each in ticket order; tickets left over keep waiting. */
export function formGroups<T extends PoolTicket>(waiting: readonly T[]): T[][] {
  const groups: T[][] = [];
  const taken = new Set<T>();
  for (const first of waiting) {
    if (taken.has(first)) continue;
    const size = queueSizes[first.queue] ?? 0;
    const group = [first];
    for (const other of waiting) {
      if (group.length === size) break;
      if (taken.has(other) || group.includes(other)) continue;
      if (other.queue !== first.queue || other.build !== first.build) continue;
      if (group.some((member) => member.userId === other.userId)) continue;
      group.push(other);
    }
    if (group.length === size) {
      for (const member of group) taken.add(member);
      groups.push(group);
    }
  }
  return groups;
}
