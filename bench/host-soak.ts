// Memory of the desktop program over a long session: the real host,
// offscreen, signed in against the reference service, while another user
// posts into one channel several times a second and the view moves to another
// channel every few seconds by clicks in the sidebar. Every sample prints the
// resident memory (RSS, and PSS where the kernel offers it) of the host and
// all its web engine processes, and the page's JavaScript heap after a
// collection, with the page's DOM nodes and event listeners, the messages
// posted so far and the newest one the busy channel showed when the view last
// left it. The end compares the last third of the run with an early window
// (minutes five to ten and the last ten minutes of the default half hour;
// shorter or longer runs scale both windows with their length).
//
//   node --import tsx bench/host-soak.ts [minutes]
//
// Settings (environment): SOAK_MINUTES (30), SOAK_RATE messages a second (5),
// SOAK_SWITCH_SECONDS (10), SOAK_SAMPLE_SECONDS (60), MURVANE_HOST_BIN,
// MURVANE_SERVICE_BIN. The host talks to the service origin it was built
// with; MURVANE_SERVICE_ORIGIN names it when that is not
// http://127.0.0.1:8787, and its port must be free.
import { createServer } from 'node:net';
import { performance } from 'node:perf_hooks';

import { apiCall, registerAccount, sharedServer, type Grant } from '../e2e/support/accounts';
import { startService, type RunningService } from '../e2e/support/service';
import type { CdpPage } from '../host/tests/cdp';
import { connectToPage, makeHome, startHost, type HostRun } from '../host/tests/host-process';
import { mib, treeMemory, type TreeMemory } from './proc-memory';

function setting(name: string, value: string | undefined, fallback: number, min: number): number {
  if (value === undefined || value === '') return fallback;
  const number = Number(value);
  if (!Number.isFinite(number) || number < min) {
    throw new Error(`${name} must be a number of at least ${min}, not "${value}"`);
  }
  return number;
}

const minutes = setting('minutes', process.argv[2] ?? process.env.SOAK_MINUTES, 30, 1);
const rate = setting('SOAK_RATE', process.env.SOAK_RATE, 5, 0.1);
const switchSeconds = setting('SOAK_SWITCH_SECONDS', process.env.SOAK_SWITCH_SECONDS, 10, 1);
const sampleSeconds = setting('SOAK_SAMPLE_SECONDS', process.env.SOAK_SAMPLE_SECONDS, 60, 5);
const serviceOrigin = new URL(process.env.MURVANE_SERVICE_ORIGIN ?? 'http://127.0.0.1:8787');
const SERVER_NAME = 'Soak Room';
// Unanswered sends past which the sender skips a beat instead of piling up more.
const MAX_IN_FLIGHT = 50;
const WORDS = 'the quick brown fox jumps over a lazy dog while seven owls watch quietly'.split(' ');

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Sample {
  minute: number;
  memory: TreeMemory;
  heapUsed: number;
  heapTotal: number;
  domNodes: number | null;
  listeners: number | null;
  posted: number;
  shownNewest: number | null;
}

function portIsFree(host: string, port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.once('error', () => resolve(false));
    probe.listen(port, host, () => probe.close(() => resolve(true)));
  });
}

/** Posts into one channel at a steady rate, renewing the sender's access token when it lapses. */
class Poster {
  posted = 0;
  failures = new Map<string, number>();
  private running = true;
  private readonly done: Promise<void>;

  /** Takes turns among `grants`: each user may send only so many messages a minute. */
  constructor(
    private readonly origin: string,
    private readonly grants: Grant[],
    private readonly channelId: string,
  ) {
    this.done = this.run();
  }

  private readonly renewing = new Map<number, Promise<void>>();
  private readonly inFlight = new Set<Promise<void>>();

  /** One new access token for every call that found the old one lapsed. */
  private renew(index: number, lapsed: string): Promise<void> {
    const grant = this.grants[index]!;
    if (grant.accessToken !== lapsed) return Promise.resolve();
    let renewing = this.renewing.get(index);
    if (!renewing) {
      renewing = apiCall<Grant>(this.origin, grant, 'POST', '/auth/refresh', {
        token: grant.refreshToken,
      })
        .then((renewed) => {
          this.grants[index] = renewed;
        })
        .finally(() => this.renewing.delete(index));
      this.renewing.set(index, renewing);
    }
    return renewing;
  }

  private async post(index: number, content: string): Promise<void> {
    for (let attempt = 0; attempt < 2; attempt += 1) {
      const token = this.grants[index]!.accessToken;
      const response = await fetch(`${this.origin}/api/channels/${this.channelId}/messages`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ content }),
      });
      if (response.ok) {
        await response.arrayBuffer();
        this.posted += 1;
        return;
      }
      const body = (await response.json().catch(() => ({}))) as { code?: string };
      if (response.status === 401 && attempt === 0) {
        await this.renew(index, token);
        continue;
      }
      this.fail(`${response.status} ${body.code ?? ''}`.trim());
      return;
    }
  }

  private fail(key: string): void {
    this.failures.set(key, (this.failures.get(key) ?? 0) + 1);
  }

  /** Sends on schedule whether or not earlier sends have been answered, as people do. */
  private async run(): Promise<void> {
    const interval = 1000 / rate;
    const started = performance.now();
    for (let n = 1; this.running; n += 1) {
      const words = Array.from({ length: 3 + (n % 17) }, (_, i) => WORDS[(n + i) % WORDS.length]);
      if (this.inFlight.size >= MAX_IN_FLIGHT) {
        this.fail('skipped: too many sends unanswered');
      } else {
        const sent: Promise<void> = this.post(
          n % this.grants.length,
          `soak #${n} ${words.join(' ')}`,
        )
          .catch((error: unknown) => this.fail(error instanceof Error ? error.name : 'error'))
          .finally(() => this.inFlight.delete(sent));
        this.inFlight.add(sent);
      }
      const wait = started + n * interval - performance.now();
      if (wait > 0) await sleep(wait);
    }
    await Promise.all(this.inFlight);
  }

  async stop(): Promise<void> {
    this.running = false;
    await this.done;
  }
}

async function heapAndDom(page: CdpPage): Promise<{
  heapUsed: number;
  heapTotal: number;
  domNodes: number | null;
  listeners: number | null;
}> {
  // Only what is still reachable counts: collect first.
  await page.send('HeapProfiler.collectGarbage');
  const heap = await page.send<{ usedSize: number; totalSize: number }>('Runtime.getHeapUsage');
  let domNodes: number | null = null;
  let listeners: number | null = null;
  try {
    const { metrics } = await page.send<{ metrics: { name: string; value: number }[] }>(
      'Performance.getMetrics',
    );
    domNodes = metrics.find((metric) => metric.name === 'Nodes')?.value ?? null;
    listeners = metrics.find((metric) => metric.name === 'JSEventListeners')?.value ?? null;
  } catch {
    // The engine's DevTools server may not offer the performance domain.
  }
  return { heapUsed: heap.usedSize, heapTotal: heap.totalSize, domNodes, listeners };
}

/** The number of the newest soak message the page shows, if the busy channel is in view. */
function shownNewest(page: CdpPage): Promise<number | null> {
  return page.evaluate<number | null>(`(() => {
    const rows = document.querySelectorAll('.message-content');
    for (let i = rows.length - 1; i >= 0; i -= 1) {
      const match = /^soak #(\\d+)/.exec(rows[i].textContent || '');
      if (match) return Number(match[1]);
    }
    return null;
  })()`);
}

interface WindowFigures {
  label: string;
  baseline: number;
  finalMean: number;
  worst: number;
}

/** Mean of the early window, and how far the late window strays from it at worst. */
function compareWindows(
  samples: Sample[],
  value: (sample: Sample) => number | null,
  label: string,
  early: [number, number],
  late: [number, number],
): WindowFigures | null {
  const pick = ([from, to]: [number, number]) =>
    samples
      .filter((sample) => sample.minute >= from - 1e-6 && sample.minute <= to + 1e-6)
      .map(value)
      .filter((v): v is number => v !== null);
  const first = pick(early);
  const last = pick(late);
  if (first.length === 0 || last.length === 0) return null;
  const baseline = first.reduce((sum, v) => sum + v, 0) / first.length;
  const finalMean = last.reduce((sum, v) => sum + v, 0) / last.length;
  const worst = last.reduce(
    (far, v) => (Math.abs(v - baseline) > Math.abs(far - baseline) ? v : far),
    last[0]!,
  );
  return { label, baseline, finalMean, worst };
}

/** Least-squares slope of a series, per minute. */
function slopePerMinute(points: [number, number][]): number {
  const n = points.length;
  if (n < 2) return NaN;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  const sxy = points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
  const sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0);
  return sxx === 0 ? NaN : sxy / sxx;
}

async function main(): Promise<void> {
  const port = Number(serviceOrigin.port || (serviceOrigin.protocol === 'https:' ? 443 : 80));
  if (!(await portIsFree(serviceOrigin.hostname, port))) {
    throw new Error(
      `${serviceOrigin.host} is taken; the host talks to the service there, so stop what listens on it`,
    );
  }
  let service: RunningService | null = null;
  let run: HostRun | null = null;
  let page: CdpPage | null = null;
  let poster: Poster | null = null;
  const home = makeHome();
  let stopping = false;
  const cleanUp = async () => {
    await poster?.stop();
    page?.close();
    await run?.stop();
    await service?.stop();
    home.remove();
  };
  process.once('SIGINT', () => {
    stopping = true;
  });

  try {
    service = await startService({
      port,
      // The senders together write more often than one person may.
      args: ['--user-rate-limit', '0'],
    });
    const viewer = await registerAccount(service.origin, 'soakviewer');
    // A user may send one message a second; a few share the rate.
    const senders: Grant[] = [];
    for (let i = 0; i < Math.ceil(rate / 0.8); i += 1) {
      senders.push(await registerAccount(service.origin, `soaksender${i}`));
    }
    const sender = senders[0]!;
    const { server, general } = await sharedServer(
      service.origin,
      sender,
      [viewer, ...senders.slice(1)],
      SERVER_NAME,
    );
    const quiet = [];
    for (const name of ['quiet-one', 'quiet-two']) {
      quiet.push(
        await apiCall<{ id: string }>(
          service.origin,
          sender,
          'POST',
          `/servers/${server.id}/channels`,
          {
            name,
            type: 'text',
          },
        ),
      );
    }
    // The busy channel is in view half of the time, each quiet one a quarter.
    const tour = [general.id, quiet[0]!.id, general.id, quiet[1]!.id];

    run = await startHost(home.dir);
    await run.waitForLog(/\[murvane\] page ready in \d+ ms/, 60_000);
    page = await connectToPage(run);
    await page.send('Performance.enable').catch(() => undefined);
    await page.waitFor("document.querySelector('.auth-layout')", 30_000);
    await page.evaluate(`(() => {
      localStorage.setItem('accessToken', ${JSON.stringify(viewer.accessToken)});
      localStorage.setItem('refreshToken', ${JSON.stringify(viewer.refreshToken)});
      localStorage.setItem('user', ${JSON.stringify(JSON.stringify(viewer.user))});
      setTimeout(() => location.reload(), 0);
      return true;
    })()`);
    await sleep(500);
    const rail = `.server-rail-button[aria-label="${SERVER_NAME}"]`;
    await page.waitFor(`document.querySelector(${JSON.stringify(rail)})`, 30_000);
    await page.click(rail);

    const show = async (channelId: string): Promise<boolean> => {
      const row = `.channel-row[data-channel-id="${channelId}"]`;
      try {
        await page!.waitFor(`document.querySelector(${JSON.stringify(row)})`, 10_000);
        await page!.click(row);
        await page!.waitFor(
          `document.querySelector(${JSON.stringify(row + '.is-active')}) && document.querySelector('.composer-input')`,
          10_000,
        );
        return true;
      } catch {
        return false;
      }
    };
    if (!(await show(general.id))) throw new Error('the busy channel did not open');

    poster = new Poster(service.origin, senders, general.id);
    console.log(
      `soak: ${minutes} min, ${rate} messages/s into one channel, a channel switch every ${switchSeconds} s, ` +
        `a sample every ${sampleSeconds} s (host pid ${run.child.pid})`,
    );
    console.log(
      'min'.padStart(6) +
        'procs'.padStart(6) +
        'RSS MiB'.padStart(10) +
        'PSS MiB'.padStart(10) +
        'host RSS'.padStart(10) +
        'JS heap MiB'.padStart(13) +
        'DOM nodes'.padStart(11) +
        'listeners'.padStart(11) +
        'posted'.padStart(8) +
        'shown'.padStart(8),
    );

    const samples: Sample[] = [];
    const started = performance.now();
    const endAt = started + minutes * 60_000;
    let nextSwitch = started + switchSeconds * 1000;
    let nextSample = started + sampleSeconds * 1000;
    let stop = 0;
    let switches = 0;
    let failedSwitches = 0;
    let lastShown: number | null = null;
    while (!stopping) {
      const now = performance.now();
      if (now >= nextSample) {
        const memory = treeMemory(run.child.pid!);
        const heap = await heapAndDom(page);
        const shown = lastShown;
        const sample: Sample = {
          minute: (nextSample - started) / 60_000,
          memory,
          ...heap,
          posted: poster.posted,
          shownNewest: shown,
        };
        samples.push(sample);
        const hostRss = memory.processes[0]?.rssKiB ?? 0;
        console.log(
          sample.minute.toFixed(1).padStart(6) +
            String(memory.processes.length).padStart(6) +
            mib(memory.rssKiB).padStart(10) +
            (memory.pssKiB === null ? '-' : mib(memory.pssKiB)).padStart(10) +
            mib(hostRss).padStart(10) +
            (sample.heapUsed / 1048576).toFixed(1).padStart(13) +
            String(sample.domNodes ?? '-').padStart(11) +
            String(sample.listeners ?? '-').padStart(11) +
            String(sample.posted).padStart(8) +
            String(shown ?? '-').padStart(8),
        );
        nextSample += sampleSeconds * 1000;
        if (now >= endAt) break;
        continue;
      }
      if (now >= nextSwitch) {
        // How far the busy channel's view had come, just before leaving it.
        if (tour[stop] === general.id) lastShown = await shownNewest(page);
        stop = (stop + 1) % tour.length;
        switches += 1;
        if (!(await show(tour[stop]!))) failedSwitches += 1;
        nextSwitch += switchSeconds * 1000;
        continue;
      }
      if (run.child.exitCode !== null || run.child.signalCode !== null) {
        throw new Error(`the host exited during the soak:\n${run.log.slice(-20).join('\n')}`);
      }
      await sleep(Math.max(10, Math.min(nextSample, nextSwitch) - now));
    }

    const elapsed = (performance.now() - started) / 60_000;
    await poster.stop();
    console.log(
      `\nposted ${poster.posted} messages in ${elapsed.toFixed(1)} min (${(poster.posted / (elapsed * 60)).toFixed(2)}/s); ` +
        `${switches} channel switches, ${failedSwitches} did not complete`,
    );
    if (poster.failures.size > 0) {
      console.log(`failed posts: ${[...poster.failures].map(([k, n]) => `${k} ×${n}`).join(', ')}`);
    }
    const last = samples.at(-1);
    if (last) {
      console.log('processes at the last sample:');
      for (const proc of last.memory.processes) {
        console.log(
          `  ${String(proc.pid).padStart(8)} ${proc.name.padEnd(24)} RSS ${mib(proc.rssKiB).padStart(8)} MiB` +
            (proc.pssKiB === null ? '' : `  PSS ${mib(proc.pssKiB).padStart(8)} MiB`),
        );
      }
    }

    const span = samples.at(-1)?.minute ?? 0;
    const early: [number, number] = [span / 6, span / 3];
    const late: [number, number] = [span - span / 3, span];
    const scaled = Math.abs(span - 30) > 1e-6;
    console.log(
      `\nwindows: minutes ${early[0].toFixed(1)}–${early[1].toFixed(1)} against ${late[0].toFixed(1)}–${late[1].toFixed(1)}` +
        (scaled
          ? ` (minutes 5–10 and 20–30 of a 30-minute run, scaled to this ${span.toFixed(1)}-minute run)`
          : ''),
    );
    const series: [string, (sample: Sample) => number | null, number][] = [
      ['RSS, all processes', (s) => s.memory.rssKiB, 1024],
      ['PSS, all processes', (s) => s.memory.pssKiB, 1024],
      ['JS heap after collection', (s) => s.heapUsed, 1048576],
    ];
    let verdict = true;
    for (const [label, value, unit] of series) {
      const figures = compareWindows(samples, value, label, early, late);
      if (!figures) {
        console.log(`  ${label}: not enough samples`);
        continue;
      }
      const drift = (figures.worst - figures.baseline) / figures.baseline;
      const within = Math.abs(drift) <= 0.05;
      verdict &&= within;
      const points = samples
        .filter((s) => s.minute >= early[0])
        .map((s): [number, number | null] => [s.minute, value(s)])
        .filter((p): p is [number, number] => p[1] !== null);
      console.log(
        `  ${label.padEnd(26)} early ${(figures.baseline / unit).toFixed(1)} MiB, late mean ` +
          `${(figures.finalMean / unit).toFixed(1)} MiB, furthest ${(figures.worst / unit).toFixed(1)} MiB ` +
          `(${drift >= 0 ? '+' : ''}${(drift * 100).toFixed(1)} %), trend ${(slopePerMinute(points) / unit).toFixed(2)} MiB/min: ` +
          (within ? 'within 5 %' : 'NOT within 5 %'),
      );
    }
    console.log(
      '  (PSS divides shared pages among every process mapping them, other programs' +
        ' using the same libraries included, so it moves with the rest of the machine)',
    );
    console.log(verdict ? 'memory held flat' : 'memory did not hold flat');
  } finally {
    await cleanUp();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
