// Resident memory of processes read from /proc: a process and all its
// descendants (the desktop host with its web engine helpers), RSS from
// status and PSS from smaps_rollup where the kernel offers it.
import { readdirSync, readFileSync } from 'node:fs';

export interface ProcessMemory {
  pid: number;
  name: string;
  rssKiB: number;
  /** Proportional set size; null when smaps_rollup cannot be read. */
  pssKiB: number | null;
}

function parentOf(pid: number): number | null {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // Fields after the command name, which is in parentheses and may hold spaces.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[1]);
  } catch {
    return null;
  }
}

function statusField(status: string, field: string): number | null {
  const match = new RegExp(`^${field}:\\s+(\\d+) kB$`, 'm').exec(status);
  return match ? Number(match[1]) : null;
}

/** RSS and PSS of one process, or null once it is gone. */
export function processMemory(pid: number): ProcessMemory | null {
  let status: string;
  try {
    status = readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {
    return null;
  }
  const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? String(pid);
  let pssKiB: number | null = null;
  try {
    pssKiB = statusField(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'), 'Pss');
  } catch {
    // Older kernels, or no permission.
  }
  return { pid, name, rssKiB: statusField(status, 'VmRSS') ?? 0, pssKiB };
}

/** The pid and every living descendant of it, parents first. */
export function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    const parent = parentOf(pid);
    if (parent === null) continue;
    const list = children.get(parent);
    if (list) list.push(pid);
    else children.set(parent, [pid]);
  }
  const tree: number[] = [];
  const queue = [root];
  while (queue.length > 0) {
    const pid = queue.shift()!;
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

export interface TreeMemory {
  processes: ProcessMemory[];
  rssKiB: number;
  /** Null when any process's PSS could not be read. */
  pssKiB: number | null;
}

/** Memory of a process and all its descendants. */
export function treeMemory(root: number): TreeMemory {
  const processes = processTree(root)
    .map(processMemory)
    .filter((entry): entry is ProcessMemory => entry !== null);
  const rssKiB = processes.reduce((sum, entry) => sum + entry.rssKiB, 0);
  const pssKiB = processes.every((entry) => entry.pssKiB !== null)
    ? processes.reduce((sum, entry) => sum + entry.pssKiB!, 0)
    : null;
  return { processes, rssKiB, pssKiB };
}

export const mib = (kib: number): string => (kib / 1024).toFixed(1);
