import { mkdtempSync, writeFileSync, readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { AccessToken, type VideoGrant } from 'livekit-server-sdk';
import { chromium, type Browser, type Page } from 'playwright-core';

export const API_KEY = 'test-key';
export const API_SECRET = 'test-secret-test-secret-test-secret-0123';

const here = dirname(fileURLToPath(import.meta.url));

export async function mintToken(
  identity: string,
  grant: VideoGrant,
  opts: { secret?: string; ttl?: number | string; name?: string } = {},
): Promise<string> {
  const token = new AccessToken(API_KEY, opts.secret ?? API_SECRET, {
    identity,
    name: opts.name ?? identity,
    ttl: opts.ttl ?? '10m',
  });
  token.addGrant({ roomJoin: true, canPublish: true, canSubscribe: true, ...grant });
  return token.toJwt();
}

/** A mono 16-bit WAV of a pure tone, the fake microphone of one browser. */
export function writeToneWav(dir: string, hz: number, seconds = 4): string {
  const rate = 48000;
  const samples = rate * seconds;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++)
    data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * 12000), i * 2);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  const path = join(dir, `tone-${hz}.wav`);
  writeFileSync(path, Buffer.concat([header, data]));
  return path;
}

export interface TestSite {
  origin: string;
  dir: string;
  close(): Promise<void>;
}

/** Bundles the test page with livekit-client and serves it on loopback. */
export async function serveTestPage(): Promise<TestSite> {
  const dir = mkdtempSync(join(tmpdir(), 'murvane-media-'));
  await build({
    entryPoints: [join(here, 'page.ts')],
    bundle: true,
    format: 'esm',
    target: 'chrome102',
    outfile: join(dir, 'page.js'),
    logLevel: 'silent',
  });
  writeFileSync(
    join(dir, 'index.html'),
    '<!doctype html><meta charset="utf-8"><title>media</title><script type="module" src="page.js"></script>',
  );
  const server: Server = createServer((req, res) => {
    const file = req.url === '/page.js' ? 'page.js' : 'index.html';
    res.writeHead(200, { 'Content-Type': file.endsWith('.js') ? 'text/javascript' : 'text/html' });
    res.end(readFileSync(join(dir, file)));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return { origin, dir, close: () => new Promise((resolve) => server.close(() => resolve())) };
}

export async function launchMediaBrowser(fakeAudioFile?: string): Promise<Browser> {
  const args = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
    '--allow-loopback-in-peer-connection',
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (fakeAudioFile) args.push(`--use-file-for-fake-audio-capture=${fakeAudioFile}`);
  return chromium.launch({
    executablePath: process.env.MURVANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
  });
}

export async function openPage(browser: Browser, site: TestSite): Promise<Page> {
  const page = await browser.newPage();
  page.on('pageerror', (err) => console.error('[page]', err.message));
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => 'media' in window);
  return page;
}

/** Polls `check` until it returns a value that is not null/false. */
export async function waitFor<T>(
  what: string,
  check: () => Promise<T | null | false>,
  timeoutMs = 20000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: T | null | false = null;
  while (Date.now() < deadline) {
    last = await check();
    if (last !== null && last !== false) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

import type { MediaApi } from './page';

/** Calls `window.media.<name>(...args)` in the page. */
export function call<K extends keyof MediaApi>(
  page: Page,
  name: K,
  ...args: Parameters<MediaApi[K]>
): Promise<Awaited<ReturnType<MediaApi[K]>>> {
  return page.evaluate(
    ([n, a]) => {
      const api = (window as unknown as { media: Record<string, (...x: unknown[]) => unknown> })
        .media;
      return api[n as string](...(a as unknown[]));
    },
    [name, args] as const,
  ) as Promise<Awaited<ReturnType<MediaApi[K]>>>;
}
