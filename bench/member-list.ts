// The member list of a large server in real Chromium: a server with 5,000
// members (each joined through the service's invite route) is opened by its
// owner, and the benchmark prints
//   first rows   time from the click on the server to the first member row
//   scrolling    frame times while the list is scrolled from top to bottom
//                (p50, p99, max), loading the directory page by page on the way
//   DOM rows     member rows in the document (largest seen while scrolling,
//                and at the end), against the members listed
//
//   node --import tsx bench/member-list.ts [members]
//
// Environment: MURVANE_SERVICE_BIN (default build/service/murvane-service),
// MURVANE_WEB_ROOT (the built client, default client/dist), BENCH_SCROLL_STEP
// (pixels scrolled a frame, default 60).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  apiCall,
  registerAccount,
  signedInPage,
  type Grant,
  type ServerRecord,
} from '../e2e/support/accounts';
import { launchBrowser } from '../e2e/support/browser';
import { startService, type RunningService } from '../e2e/support/service';
import { cloneAccounts } from './cloneAccounts';

function positive(name: string, value: string | undefined, fallback: number): number {
  if (value === undefined || value === '') return fallback;
  const number = Number(value);
  if (!Number.isInteger(number) || number < 1)
    throw new Error(`${name} must be a positive whole number`);
  return number;
}

const memberCount = positive('members', process.argv[2], 5000);
const scrollStep = positive('BENCH_SCROLL_STEP', process.env.BENCH_SCROLL_STEP, 60);
// Registering, joining and signing in far past what one person does.
const SERVICE_ARGS = [
  '--auth-rate-limit',
  '0',
  '--user-rate-limit',
  '0',
  '--access-token-ttl',
  '86400',
];

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;
/** Users `member00001`… as copies of `template`, each with a handoff code (see cloneAccounts). */
function cloneUsers(dir: string, template: Grant, count: number): string[] {
  return cloneAccounts(
    dir,
    template,
    Array.from({ length: count }, (_, index) => ({
      username: `member${String(index + 1).padStart(5, '0')}`,
      displayName: `Member ${index + 1}`,
    })),
  );
}

async function signIn(origin: string, code: string): Promise<Grant> {
  const response = await fetch(`${origin}/api/auth/handoff/exchange`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code }),
  });
  if (!response.ok)
    throw new Error(`handoff exchange: ${response.status} ${await response.text()}`);
  return (await response.json()) as Grant;
}

/** The owner, a server, and `memberCount` members who joined it by invite. */
async function seed(
  dir: string,
): Promise<{ service: RunningService; owner: Grant; server: ServerRecord }> {
  const started = nowMs();
  let service = await startService({ dataDir: dir, args: SERVICE_ARGS });
  let owner: Grant;
  let template: Grant;
  try {
    owner = await registerAccount(service.origin, 'benchowner');
    template = await registerAccount(service.origin, 'benchtemplate');
  } finally {
    await service.stop();
  }
  const codes = cloneUsers(dir, template, memberCount - 1);
  service = await startService({ dataDir: dir, args: SERVICE_ARGS });
  const server = await apiCall<ServerRecord>(service.origin, owner, 'POST', '/servers', {
    name: 'Crowd',
  });
  const invite = await apiCall<{ code: string }>(
    service.origin,
    owner,
    'POST',
    `/servers/${server.id}/invites`,
    { expiresInHours: null, isUnlimited: true },
  );
  const grants = [template];
  for (let i = 0; i < codes.length; i += 16) {
    grants.push(
      ...(await Promise.all(codes.slice(i, i + 16).map((code) => signIn(service.origin, code)))),
    );
  }
  for (let i = 0; i < grants.length; i += 16) {
    await Promise.all(
      grants
        .slice(i, i + 16)
        .map((grant) => apiCall(service.origin, grant, 'POST', `/invites/${invite.code}/join`)),
    );
  }
  console.log(
    `seeded ${memberCount} members joined through the service in ${((nowMs() - started) / 1000).toFixed(0)} s`,
  );
  return { service, owner, server };
}

interface ScrollFigures {
  frames: number[];
  maxRows: number;
  endRows: number;
  listed: number;
}

function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return Number.NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]!;
}

async function main(): Promise<void> {
  const dir = mkdtempSync(path.join(tmpdir(), 'murvane-member-bench-'));
  const { service, owner, server } = await seed(dir);
  const browser = await launchBrowser();
  try {
    const page = await signedInPage(browser, service.origin, owner);
    const button = page.locator(`.server-rail-button[aria-label="${server.name}"]`);
    await button.waitFor();
    const clicked = nowMs();
    await button.click();
    await page.locator('.member-row').first().waitFor();
    const firstRows = nowMs() - clicked;
    const shownAtFirst = await page.locator('.member-row').count();

    const figures = await page.evaluate(
      async ({ step }) => {
        const list = document.querySelector<HTMLElement>('.member-list');
        if (!list) throw new Error('no member list');
        const frames: number[] = [];
        let maxRows = 0;
        let last = performance.now();
        let quiet = 0;
        const started = last;
        // Scroll a step every frame; at the bottom wait for the next page or growth.
        while (performance.now() - started < 600_000) {
          const now = await new Promise<number>((resolve) => requestAnimationFrame(resolve));
          frames.push(now - last);
          last = now;
          maxRows = Math.max(maxRows, list.querySelectorAll('.member-row').length);
          const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 2;
          const footer = list.querySelector('.member-list-footer');
          const more = !!footer && footer.textContent !== '';
          if (atBottom && !more) {
            quiet += 1;
            if (quiet > 30) break;
          } else {
            quiet = 0;
          }
          list.scrollTop += step;
        }
        const rows = list.querySelectorAll('.member-row');
        const lastRow = rows[rows.length - 1] as HTMLElement | undefined;
        const canvas = list.querySelector<HTMLElement>('.member-list-canvas');
        const rowHeight = lastRow?.offsetHeight ?? 46;
        return {
          frames,
          maxRows,
          endRows: rows.length,
          // Rows the list is laid out for (groups' titles aside), against the members expected.
          listed: canvas ? Math.round(canvas.offsetHeight / rowHeight) : 0,
        };
      },
      { step: scrollStep },
    );
    report(firstRows, shownAtFirst, figures);
  } finally {
    await browser.close();
    await service.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

function report(firstRows: number, shownAtFirst: number, figures: ScrollFigures): void {
  // The first frame after evaluate starts measures the hand-over, not scrolling.
  const frames = figures.frames.slice(1).sort((a, b) => a - b);
  console.log(`members                         ${memberCount}`);
  console.log(
    `time to first rows              ${firstRows.toFixed(0)} ms (${shownAtFirst} rows drawn)`,
  );
  console.log(`frames while scrolling          ${frames.length} (${scrollStep} px a frame)`);
  console.log(
    `frame time p50 / p99 / max      ${percentile(frames, 50).toFixed(1)} / ${percentile(frames, 99).toFixed(1)} / ${(frames[frames.length - 1] ?? Number.NaN).toFixed(1)} ms`,
  );
  console.log(
    `member rows in the DOM          ${figures.maxRows} at most, ${figures.endRows} at the end`,
  );
  console.log(`list height in rows             ~${figures.listed}`);
}

await main();
