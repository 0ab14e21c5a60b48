// Start-up time and memory of the desktop host, next to a floor: a web view
// showing a one-line page, measured in the same run on the same machine.
//
//   node --import tsx bench/host-startup.ts [runs]
//
// Binaries: MURVANE_HOST_BIN (default build/host/app/murvane) and
// MURVANE_BENCH_FLOOR_BIN (default build/host/tools/murvane-bench-floor).
// Both print "[murvane] page ready in N ms", measured from the process start.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { treeMemory } from './proc-memory';

const runs = Number(process.argv[2] ?? process.env.BENCH_RUNS ?? 5);
const targets = [
  {
    name: 'host',
    binary: resolve(process.env.MURVANE_HOST_BIN ?? 'build/host/app/murvane'),
    breakdown: true,
  },
  {
    name: 'floor (one-line page)',
    binary: resolve(process.env.MURVANE_BENCH_FLOOR_BIN ?? 'build/host/tools/murvane-bench-floor'),
    breakdown: false,
  },
];

interface Sample {
  readyMs: number;
  rssKiB: number;
  /** Where the host's start-up went, stage by stage (the host only). */
  stages: Map<string, number> | null;
}

/** "qt and profile 210 ms, document 4 ms, …, total 512 ms" → stage → ms. */
function parseBreakdown(line: string): Map<string, number> {
  const stages = new Map<string, number>();
  for (const part of line.split(', ')) {
    const match = /^(.+) (\d+) ms$/.exec(part.trim());
    if (match) stages.set(match[1], Number(match[2]));
  }
  return stages;
}

// The client marks its first frame shortly after the page is ready.
const BREAKDOWN_WAIT_MS = 10_000;

function measureOnce(binary: string, expectBreakdown: boolean): Promise<Sample> {
  const home = mkdtempSync(join(tmpdir(), 'murvane-bench-'));
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      QT_QPA_PLATFORM: 'offscreen',
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: home,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  return new Promise<Sample>((resolveSample, reject) => {
    let output = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${binary} was not ready within 60 s:\n${output}`));
    }, 60_000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      rmSync(home, { recursive: true, force: true });
      if (!sample)
        reject(new Error(`${binary} exited with ${code} before it was ready:\n${output}`));
    });
    let sample: Sample | null = null;
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk: string) => {
      output += chunk;
      if (!sample) {
        const match = /\[murvane\] page ready in (\d+) ms/.exec(output);
        if (!match) return;
        sample = { readyMs: Number(match[1]), rssKiB: treeMemory(child.pid!).rssKiB, stages: null };
        if (!expectBreakdown) return finish();
        breakdownTimer = setTimeout(finish, BREAKDOWN_WAIT_MS);
      }
      const breakdown = /\[murvane\] start-up breakdown: (.*total \d+ ms)/.exec(output);
      if (breakdown && sample.stages === null) {
        sample.stages = parseBreakdown(breakdown[1]);
        finish();
      }
    });
    let breakdownTimer: ReturnType<typeof setTimeout> | undefined;
    const finish = () => {
      clearTimeout(timer);
      clearTimeout(breakdownTimer);
      child.kill('SIGTERM');
      if (sample) resolveSample(sample);
    };
  }).finally(
    () =>
      new Promise<void>((done) => {
        if (child.exitCode !== null || child.signalCode !== null) done();
        else child.once('exit', () => done());
      }),
  );
}

function summary(values: number[]): { median: number; min: number; max: number } {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1] };
}

function printBreakdown(samples: Sample[]): void {
  const measured = samples.flatMap((sample) => (sample.stages ? [sample.stages] : []));
  if (measured.length === 0) {
    console.log('the host logged no start-up breakdown');
    return;
  }
  console.log(
    `where the host's start-up goes (median of ${measured.length} runs, to the first frame):`,
  );
  for (const stage of measured[0].keys()) {
    const { median } = summary(measured.map((stages) => stages.get(stage) ?? 0));
    console.log(`  ${stage.padEnd(16)} ${median.toFixed(0).padStart(5)} ms`);
  }
}

async function main(): Promise<void> {
  console.log(`host start-up, ${runs} runs each, offscreen`);
  const rows: string[][] = [];
  for (const target of targets) {
    const samples: Sample[] = [];
    for (let i = 0; i < runs; i++) {
      samples.push(await measureOnce(target.binary, target.breakdown));
    }
    if (target.breakdown) printBreakdown(samples);
    const ready = summary(samples.map((s) => s.readyMs));
    const rss = summary(samples.map((s) => s.rssKiB / 1024));
    rows.push([
      target.name,
      `${ready.median} ms (min ${ready.min}, max ${ready.max})`,
      `${rss.median.toFixed(1)} MiB (min ${rss.min.toFixed(1)}, max ${rss.max.toFixed(1)})`,
    ]);
  }
  const header = ['target', 'start to page ready', 'resident memory when ready'];
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((row) => row[i].length)));
  for (const row of [header, ...rows]) {
    console.log(row.map((cell, i) => cell.padEnd(widths[i])).join('  '));
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
