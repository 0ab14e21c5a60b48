// Scrolling, channel switching and memory of the message timeline with
// 100 000 loaded messages per channel, in headless Chromium.
//
//   node --import tsx bench/timeline-scroll.ts [messagesPerChannel]
//
// Builds the benchmark page with bench/timeline.vite.config.ts (the product
// bundle is untouched), serves it from a small static server and drives it
// with playwright-core. MURVANE_CHROMIUM overrides /usr/bin/chromium.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { benchOutDir } from './timeline.vite.config';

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

async function main() {
  console.log(`[bench] building the timeline benchmark page…`);
  process.env.VITE_CONFIG_NATIVE_IGNORE_WARNING = 'true';
  await build({ configFile, logLevel: 'warn' });
  const server = await serve(benchOutDir);
  const { port } = server.address() as AddressInfo;
  const browser = await chromium.launch({
    executablePath: process.env.MURVANE_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
    page.on('pageerror', (error) => console.error('[bench] page error:', error));
    const loadStart = Date.now();
    await page.goto(`http://127.0.0.1:${port}/bench-timeline.html?count=${count}`);
    await page.waitForFunction(() => window.murvaneBench !== undefined);
    await page.evaluate(() => window.murvaneBench!.ready);
    console.log(
      `[bench] ${count} messages in each of 2 channels; first channel shown after ${ms(Date.now() - loadStart)} (incl. generating the messages)`,
    );

    const runs = [
      { name: 'steady scroll (40 px/frame)', pixels: 40, frames: 300 },
      { name: 'fast fling (1500 px/frame)', pixels: 1500, frames: 200 },
    ];
    for (const run of runs) {
      const result = await page.evaluate(
        ({ pixels, frames }) => window.murvaneBench!.scroll(pixels, frames),
        run,
      );
      const frames = result.frameMs.slice(5);
      console.log(
        `[bench] ${run.name}: frame p50 ${ms(percentile(frames, 50))}, p99 ${ms(percentile(frames, 99))}, max ${ms(Math.max(...frames))}; at most ${result.rows} rows in the document`,
      );
    }

    const switches: number[] = [];
    for (let i = 0; i < 6; i += 1) {
      const target = i % 2 === 0 ? 'bench-b' : 'bench-a';
      switches.push(await page.evaluate((id) => window.murvaneBench!.switchTo(id), target));
    }
    console.log(
      `[bench] channel switch (to newest row drawn + 2 frames): median ${ms(percentile(switches, 50))}, max ${ms(Math.max(...switches))}`,
    );

    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    const heap = (await cdp.send('Runtime.getHeapUsage')) as {
      usedSize: number;
      totalSize: number;
    };
    const domNodes = await page.evaluate(() => document.getElementsByTagName('*').length);
    console.log(
      `[bench] JS heap after GC: ${(heap.usedSize / 1048576).toFixed(1)} MiB used of ${(heap.totalSize / 1048576).toFixed(1)} MiB; ${domNodes} elements in the document`,
    );
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error('[bench] failed:', error);
  process.exitCode = 1;
});
