// Scrolling, channel switching and memory of the message timeline with
// 100 000 loaded messages per channel, in headless Chromium and in the
// desktop program's engine (Qt WebEngine), printed side by side.
//
//   node --import tsx bench/timeline-scroll.ts [messagesPerChannel]
//
// Builds the benchmark page with bench/timeline.vite.config.ts (the product
// bundle is untouched), serves it from a small static server and drives it
// with playwright-core, and the host's engine over its DevTools server.
// MURVANE_CHROMIUM overrides /usr/bin/chromium; MURVANE_BENCH_FLOOR_BIN the
// engine's web view (build/host/tools/murvane-bench-floor); BENCH_ENGINES
// picks engines (chromium,host).
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { benchOutDir } from './timeline.vite.config';
import { connectToPage, freePort, makeHome } from '../host/tests/host-process';

const floorBinary = path.resolve(
  process.env.MURVANE_BENCH_FLOOR_BIN ?? 'build/host/tools/murvane-bench-floor',
);

const count = Number(process.argv[2] ?? process.env.BENCH_MESSAGES ?? 100_000);
const configFile = fileURLToPath(new URL('./timeline.vite.config.ts', import.meta.url));

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
};

function serve(root: string): Promise<Server> {
  const server = createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    const file = path.normalize(path.join(root, pathname));
    if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream',
    });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
}

const ms = (value: number) => `${value.toFixed(1)} ms`;

/** What the benchmark needs of a page, whichever engine shows it. */
interface BenchPage {
  evaluate<T>(expression: string): Promise<T>;
  /** Collects garbage and reads the script heap. */
  heap(): Promise<{ usedSize: number; totalSize: number }>;
  close(): Promise<void>;
}

async function openInChromium(url: string): Promise<BenchPage> {
  const browser = await chromium.launch({
    executablePath: process.env.MURVANE_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
  });
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  page.on('pageerror', (error) => console.error('[bench] page error:', error));
  await page.goto(url);
  const cdp = await page.context().newCDPSession(page);
  return {
    evaluate: <T>(expression: string) => page.evaluate(expression) as Promise<T>,
    heap: async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return cdp.send('Runtime.getHeapUsage');
    },
    close: () => browser.close(),
  };
}

// The desktop program's engine: the bench floor's web view (the same Qt
// WebEngine build and settings as the host) shows the page offscreen and is
// driven over its DevTools server, as the host tests drive the host.
async function openInHostEngine(url: string): Promise<BenchPage> {
  const port = await freePort();
  const home = makeHome();
  const child = spawn(floorBinary, [url], {
    env: {
      ...process.env,
      QT_QPA_PLATFORM: 'offscreen',
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      XDG_DATA_HOME: path.join(home.dir, 'data'),
      XDG_CONFIG_HOME: path.join(home.dir, 'config'),
      XDG_CACHE_HOME: path.join(home.dir, 'cache'),
      XDG_RUNTIME_DIR: home.dir,
    },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const stop = async () => {
    child.kill('SIGTERM');
    await new Promise((resolve) => child.once('exit', resolve));
    home.remove();
  };
  try {
    const page = await connectToPage({ port, log: [] });
    await page.send('Emulation.setDeviceMetricsOverride', {
      width: 1000,
      height: 900,
      deviceScaleFactor: 1,
      mobile: false,
    });
    // The view may still be on its first, empty document.
    const deadline = Date.now() + 30_000;
    for (;;) {
      const href = await page.evaluate<string>('location.href').catch(() => '');
      if (href.includes('bench-timeline')) break;
      if (Date.now() > deadline) throw new Error(`the engine did not open ${url}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return {
      evaluate: <T>(expression: string) => page.evaluate<T>(expression),
      heap: async () => {
        await page.send('HeapProfiler.collectGarbage');
        return page.send('Runtime.getHeapUsage');
      },
      close: async () => {
        page.close();
        await stop();
      },
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

interface EngineFigures {
  shownMs: number;
  scroll: { name: string; p50: number; p99: number; max: number; rows: number }[];
  switchMedian: number;
  switchP95: number;
  switchMax: number;
  heapMiB: number;
  elements: number;
}

async function measure(page: BenchPage): Promise<EngineFigures> {
  const loadStart = Date.now();
  await page.evaluate(
    'new Promise((r) => { const t = () => window.murvaneBench ? r(true) : setTimeout(t, 20); t(); })',
  );
  await page.evaluate('window.murvaneBench.ready.then(() => true)');
  const shownMs = Date.now() - loadStart;

  const runs = [
    { name: 'steady scroll (40 px/frame)', pixels: 40, frames: 300 },
    { name: 'fast fling (1500 px/frame)', pixels: 1500, frames: 200 },
  ];
  const scroll: EngineFigures['scroll'] = [];
  for (const run of runs) {
    const result = await page.evaluate<{ frameMs: number[]; rows: number }>(
      `window.murvaneBench.scroll(${run.pixels}, ${run.frames})`,
    );
    const frames = result.frameMs.slice(5);
    scroll.push({
      name: run.name,
      p50: percentile(frames, 50),
      p99: percentile(frames, 99),
      max: Math.max(...frames),
      rows: result.rows,
    });
  }

  const switches: number[] = [];
  for (let i = 0; i < 20; i += 1) {
    const target = i % 2 === 0 ? 'bench-b' : 'bench-a';
    switches.push(
      await page.evaluate<number>(`window.murvaneBench.switchTo(${JSON.stringify(target)})`),
    );
  }
  const heap = await page.heap();
  const elements = await page.evaluate<number>("document.getElementsByTagName('*').length");
  return {
    shownMs,
    scroll,
    switchMedian: percentile(switches, 50),
    switchP95: percentile(switches, 95),
    switchMax: Math.max(...switches),
    heapMiB: heap.usedSize / 1048576,
    elements,
  };
}

function printSideBySide(results: { engine: string; figures: EngineFigures }[]): void {
  const column = (text: string) => text.padStart(24);
  const line = (label: string, pick: (f: EngineFigures) => string) =>
    console.log(`${label.padEnd(56)}${results.map((r) => column(pick(r.figures))).join('')}`);
  console.log('');
  console.log(`${''.padEnd(56)}${results.map((r) => column(r.engine)).join('')}`);
  line('first channel shown (incl. generating)', (f) => ms(f.shownMs));
  for (let i = 0; i < (results[0]?.figures.scroll.length ?? 0); i += 1) {
    const name = results[0]!.figures.scroll[i]!.name;
    line(`${name}: frame p50`, (f) => ms(f.scroll[i]!.p50));
    line(`${name}: frame p99`, (f) => ms(f.scroll[i]!.p99));
    line(`${name}: frame max`, (f) => ms(f.scroll[i]!.max));
    line(`${name}: most rows in the document`, (f) => String(f.scroll[i]!.rows));
  }
  line('channel switch, click to newest row drawn: median', (f) => ms(f.switchMedian));
  line('channel switch: p95', (f) => ms(f.switchP95));
  line('channel switch: max', (f) => ms(f.switchMax));
  line('script heap after GC', (f) => `${f.heapMiB.toFixed(1)} MiB`);
  line('elements in the document', (f) => String(f.elements));
}

async function main() {
  console.log(`[bench] building the timeline benchmark page…`);
  process.env.VITE_CONFIG_NATIVE_IGNORE_WARNING = 'true';
  await build({ configFile, logLevel: 'warn' });
  const server = await serve(benchOutDir);
  const { port } = server.address() as AddressInfo;
  const url = `http://127.0.0.1:${port}/bench-timeline.html?count=${count}`;
  const engines = (process.env.BENCH_ENGINES ?? 'chromium,host').split(',').map((e) => e.trim());
  const results: { engine: string; figures: EngineFigures }[] = [];
  try {
    for (const engine of engines) {
      if (engine === 'host' && !existsSync(floorBinary)) {
        console.log(`[bench] ${floorBinary} is missing: build the host to measure its engine`);
        continue;
      }
      if (engine !== 'host' && engine !== 'chromium') {
        throw new Error(`BENCH_ENGINES lists chromium and host, not "${engine}"`);
      }
      console.log(`[bench] ${engine}: ${count} messages in each of 2 channels…`);
      const page = engine === 'host' ? await openInHostEngine(url) : await openInChromium(url);
      try {
        results.push({
          engine: engine === 'host' ? 'host (Qt WebEngine)' : 'Chromium',
          figures: await measure(page),
        });
      } finally {
        await page.close();
      }
    }
    printSideBySide(results);
  } finally {
    server.close();
  }
}

main().catch((error) => {
  console.error('[bench] failed:', error);
  process.exitCode = 1;
});
