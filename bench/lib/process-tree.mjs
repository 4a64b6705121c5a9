// A program's whole process tree as /proc shows it: its start time and its memory.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
// The epoch time of the boot clock's zero: /proc/uptime has hundredths of a second (the
// btime of /proc/stat only whole seconds); each reading is an upper bound, the least is closest.
const bootEpochMs = Math.min(...Array.from({ length: 20 }, () =>
  Date.now() - Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000));

/** The fields of /proc/<pid>/stat after the command name (index 0 is the state). */
function statFields(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

function readOr(file, fallback) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return fallback; // the process has ended meanwhile
  }
}

/** Every live process as {pid, parent, cmdline}. */
export function processTable() {
  const table = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      table.push({ pid: Number(entry), parent: Number(statFields(entry)[1]),
                   cmdline: readOr(`/proc/${entry}/cmdline`, '').replaceAll('\0', ' ') });
    } catch { /* gone */ }
  }
  return table;
}

/** The root and all its descendants, plus processes whose command line holds `marker`
 * (helpers that were re-parented away from the tree, such as a crash handler). */
export function treeOf(root, marker) {
  const table = processTable();
  const members = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const { pid, parent } of table) {
      if (!members.has(pid) && members.has(parent)) { members.add(pid); grew = true; }
    }
  }
  if (marker) for (const { pid, cmdline } of table) if (cmdline.includes(marker)) members.add(pid);
  return [...members];
}

/** The first descendant of `root` whose command line starts with `program`. */
export function findDescendant(root, program) {
  const table = processTable();
  const tree = new Set(treeOf(root));
  return table.find(({ pid, cmdline }) => pid !== root && tree.has(pid) && cmdline.startsWith(program))?.pid;
}

/** When the process started, in milliseconds since 1970 (to the kernel's clock tick). */
export function startedAtMs(pid) {
  return bootEpochMs + (Number(statFields(pid)[19]) / clockTicks) * 1000;
}

/** A short name of a process: its program's file name, with chromium's process type. */
function processName(pid) {
  const cmdline = readOr(`/proc/${pid}/cmdline`, '');
  const type = cmdline.match(/--type=([\w-]+)/)?.[1];
  const program = path.basename(readOr(`/proc/${pid}/comm`, '?').trim());
  return type ? `${program}:${type}` : program;
}

/**
 * Memory of the processes, summed, in MiB, and the PSS of each. PSS divides each shared page
 * among every process that maps it, other programs' included (on a shared machine another
 * user's browser lowers it); USS, the pages of the tree's processes alone, is not moved by them.
 */
export function treeMemory(pids) {
  const sum = { pss: 0, rss: 0, uss: 0 };
  const parts = [];
  for (const pid of pids) {
    const rollup = readOr(`/proc/${pid}/smaps_rollup`, '');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    sum.pss += field('Pss');
    sum.rss += field('Rss');
    sum.uss += field('Private_Clean') + field('Private_Dirty');
    parts.push({ name: processName(pid), pssMiB: field('Pss') / 1024 });
  }
  return { pssMiB: sum.pss / 1024, rssMiB: sum.rss / 1024, ussMiB: sum.uss / 1024, processes: pids.length, parts };
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
