// Idle CPU: the share of one core that a program's whole process tree uses while it sits on its
// first page, read from the processes' user and system times in /proc over a fixed window.
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';

const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

/** User plus system time of the processes, in clock ticks (a process gone meanwhile counts 0). */
export function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch { /* gone */ }
  }
  return ticks;
}

/** Percent of one core over `ms`, for each of the process trees `trees` (lists of pids). */
export async function idleCpuPercent(trees, ms) {
  const before = trees.map(cpuTicks);
  const at = process.hrtime.bigint();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const seconds = Number(process.hrtime.bigint() - at) / 1e9;
  return trees.map((pids, i) => ((cpuTicks(pids) - before[i]) / clockTicks / seconds) * 100);
}
