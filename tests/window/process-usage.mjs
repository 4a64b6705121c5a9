// What a process holds, read from /proc: open descriptors, threads, resident memory, and its
// child processes. Used by the window tests that check the launcher gives back what runs take.
import fs from 'node:fs';

/** The process's open descriptors, threads and resident set size in KiB. */
export function usage(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const rss = Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)?.[1] ?? NaN);
  return {
    fds: fs.readdirSync(`/proc/${pid}/fd`).length,
    threads: fs.readdirSync(`/proc/${pid}/task`).length,
    rssKiB: rss,
  };
}

/** pid, parent pid, state and command name of one process, or null once it is gone. */
export function processInfo(pid) {
  let stat;
  try {
    stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  // The command name stands in parentheses and may itself hold blanks or parentheses.
  const open = stat.indexOf('(');
  const close = stat.lastIndexOf(')');
  const [state, ppid] = stat.slice(close + 2).split(' ');
  return { pid: Number(pid), ppid: Number(ppid), state, comm: stat.slice(open + 1, close) };
}

/** The direct children of a process. */
export function childrenOf(pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const info = processInfo(entry);
    if (info && info.ppid === pid) found.push(info);
  }
  return found;
}

/** The first child of `pid` whose command name is `comm`, waiting for it to appear. */
export async function waitForChild(pid, comm, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const child = childrenOf(pid).find((c) => c.comm === comm);
    if (child) return child;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no child ${comm} of ${pid}`);
}
