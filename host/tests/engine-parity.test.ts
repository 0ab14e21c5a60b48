// The desktop program's web engine draws the client like a current browser:
// the same signed-in views, opened in the real host against the real service
// and in Debian's Chromium, fill the active channel and server, the mention
// pill, the panels, the unread divider, the highlighted message and the toast
// with the same colours, and the composer grows with its text in both. Both
// sides' screenshots are kept under test-output/engine-parity/.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';

import {
  apiCall,
  registerAccount,
  sharedServer,
  type ChannelRecord,
  type Grant,
  type ServerRecord,
} from '../../e2e/support/accounts';
import { launchBrowser } from '../../e2e/support/browser';
import { repoRoot, startService, type RunningService } from '../../e2e/support/service';
import { hostBinary } from './host-process';
import { openControlledHost, type ControlledHost } from './session';

const outputDir = path.join(repoRoot, 'test-output', 'engine-parity');
const GAP = 8;

/** The service origin the host was built for (see host/CMakeLists.txt). */
function hostServiceOrigin(): URL {
  const cache = path.resolve(hostBinary, '..', '..', '..', 'CMakeCache.txt');
  const configured = existsSync(cache)
    ? /^MURVANE_SERVICE_ORIGIN:STRING=(.*)$/m.exec(readFileSync(cache, 'utf8'))?.[1]
    : undefined;
  return new URL(configured?.trim() || 'http://127.0.0.1:8787');
}

/** One place the client runs: the host's web view or a Chromium page. */
interface Surface {
  name: string;
  evaluate<T>(expression: string): Promise<T>;
  waitFor(expression: string): Promise<void>;
  click(selector: string): Promise<void>;
  insertText(text: string): Promise<void>;
  pressEnter(): Promise<void>;
  screenshot(): Promise<Buffer>;
}

interface MessageRecord {
  id: string;
}

// What each element is filled with, as the style sheet means it.
const INTENDED = {
  activeServer: [47, 66, 98, 1],
  activeChannel: [46, 64, 94, 1],
  mentionPill: [111, 137, 245, 0.22],
  centrePanel: [28, 32, 38, 0.8],
  channelPanel: [24, 28, 34, 0.86],
  unreadDivider: [255, 180, 171, 0.55],
  highlightedMessage: [75, 142, 255, 0.18],
  toast: [49, 53, 60, 1],
} as const;
type Part = keyof typeof INTENDED;

// The element (and pseudo-element) whose computed background each part reads.
const PARTS: Record<Part, [selector: string, pseudo: string | null]> = {
  activeServer: ['.server-rail-button.is-active', null],
  activeChannel: ['.channel-row.is-active', null],
  mentionPill: ['.message-mention-pill', null],
  centrePanel: ['.workspace-center', null],
  channelPanel: ['.channel-panel', null],
  unreadDivider: ['.unread-divider', '::after'],
  highlightedMessage: ['.message-row.is-highlighted', null],
  toast: ['.toast-card', null],
};

function parseColour(text: string): number[] {
  const match = /^rgba?\(([^)]*)\)$/.exec(text.trim());
  if (!match) throw new Error(`not an rgb() colour: ${text}`);
  const parts = match[1]!
    .split(/[\s,/]+/)
    .filter(Boolean)
    .map(Number);
  return parts.length === 3 ? [...parts, 1] : parts;
}

function backgroundOf(surface: Surface, part: Part): Promise<string> {
  const [selector, pseudo] = PARTS[part];
  return surface.evaluate<string>(`(() => {
    const element = document.querySelector(${JSON.stringify(selector)});
    return element ? getComputedStyle(element, ${JSON.stringify(pseudo)}).backgroundColor : 'missing';
  })()`);
}

function assertIntended(part: Part, drawn: string, where: string) {
  assert.notEqual(drawn, 'missing', `${where}: no element for ${part}`);
  const [r, g, b, alpha] = parseColour(drawn);
  const [wr, wg, wb, wantAlpha] = INTENDED[part];
  assert.ok(alpha! > 0, `${where}: ${part} is not filled (${drawn})`);
  assert.deepEqual([r, g, b], [wr, wg, wb], `${where}: ${part} is ${drawn}`);
  assert.ok(Math.abs(alpha! - wantAlpha) < 0.01, `${where}: ${part} is ${drawn}`);
}

function hostSurface(host: ControlledHost): Surface {
  const { page } = host;
  return {
    name: 'desktop',
    evaluate: (expression) => page.evaluate(expression),
    waitFor: (expression) => page.waitFor(expression, 20_000),
    click: (selector) => page.click(selector),
    insertText: async (text) => {
      await page.send('Input.insertText', { text });
    },
    pressEnter: async () => {
      const key = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 };
      await page.send('Input.dispatchKeyEvent', { type: 'keyDown', text: '\r', ...key });
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
    },
    screenshot: async () => {
      const shot = await page.send<{ data: string }>('Page.captureScreenshot', { format: 'png' });
      return Buffer.from(shot.data, 'base64');
    },
  };
}

function chromiumSurface(page: Page): Surface {
  return {
    name: 'chromium',
    evaluate: (expression) => page.evaluate(expression),
    waitFor: async (expression) => {
      await page.waitForFunction(expression, undefined, { timeout: 20_000 });
    },
    click: (selector) => page.click(selector),
    insertText: (text) => page.keyboard.insertText(text),
    pressEnter: () => page.keyboard.press('Enter'),
    screenshot: () => page.screenshot(),
  };
}

describe('the desktop engine draws the client like the browser', () => {
  let service: RunningService;
  let host: ControlledHost;
  let browser: Browser;
  let poster: Grant;
  let desktopViewer: Grant;
  let browserViewer: Grant;
  let server: ServerRecord;
  let general: ChannelRecord;
  let news: ChannelRecord;
  let answered: MessageRecord;
  let surfaces: Surface[] = [];
  const shots = new Map<string, Partial<Record<'desktop' | 'chromium', Buffer>>>();

  before(async () => {
    const origin = hostServiceOrigin();
    service = await startService({ port: Number(origin.port || 80) });
    assert.equal(service.origin, origin.origin, 'the service listens where the host looks');
    poster = await registerAccount(service.origin, 'parityposter');
    desktopViewer = await registerAccount(service.origin, 'paritydesk');
    browserViewer = await registerAccount(service.origin, 'paritybrowser');
    ({ server, general } = await sharedServer(
      service.origin,
      poster,
      [desktopViewer, browserViewer],
      'Parity',
    ));
    news = await apiCall<ChannelRecord>(
      service.origin,
      poster,
      'POST',
      `/servers/${server.id}/channels`,
      { name: 'news', type: 'text' },
    );
    const post = (channel: ChannelRecord, body: Record<string, unknown>) =>
      apiCall<MessageRecord>(
        service.origin,
        poster,
        'POST',
        `/channels/${channel.id}/messages`,
        body,
      );
    answered = await post(general, { content: 'the message a reply points at' });
    await post(general, {
      content: `welcome <@${desktopViewer.user.id}> and <@${browserViewer.user.id}>`,
    });
    await post(general, { content: 'see above', replyToMessageId: answered.id });

    host = await openControlledHost();
    const viewport = await host.page.evaluate<{ width: number; height: number }>(
      '({ width: window.innerWidth, height: window.innerHeight })',
    );
    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'en-US', viewport });
    const page = await context.newPage();
    await page.goto(`${service.origin}/api/health`);
    await signIn(chromiumSurface(page), browserViewer, `${service.origin}/`);
    await signIn(hostSurface(host), desktopViewer, null);
    surfaces = [hostSurface(host), chromiumSurface(page)];
  });

  after(async () => {
    await host?.close();
    await browser?.close();
    await service?.stop();
    if (shots.size > 0) await saveScreenshots();
  });

  /** Puts a session where sign-in leaves it, then starts the client at `address` with it. */
  async function signIn(surface: Surface, grant: Grant, address: string | null) {
    await surface.evaluate(`(() => {
      localStorage.setItem('accessToken', ${JSON.stringify(grant.accessToken)});
      localStorage.setItem('refreshToken', ${JSON.stringify(grant.refreshToken)});
      localStorage.setItem('user', ${JSON.stringify(JSON.stringify(grant.user))});
      setTimeout(() => ${address ? `location.assign(${JSON.stringify(address)})` : 'location.reload()'}, 0);
      return true;
    })()`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await surface.waitFor(
      "document.readyState === 'complete' && document.querySelector('.server-rail')",
    );
  }

  async function capture(view: string) {
    for (const surface of surfaces) {
      const entry = shots.get(view) ?? {};
      entry[surface.name as 'desktop' | 'chromium'] = await surface.screenshot();
      shots.set(view, entry);
    }
  }

  /** Each pair, and one picture with the desktop on the left and Chromium on the right. */
  async function saveScreenshots() {
    mkdirSync(outputDir, { recursive: true });
    const joiner = await launchBrowser();
    try {
      const page = await joiner.newPage();
      for (const [view, pair] of shots) {
        for (const [side, png] of Object.entries(pair)) {
          writeFileSync(path.join(outputDir, `${view}-${side}.png`), png);
        }
        if (!pair.desktop || !pair.chromium) continue;
        const image = (png: Buffer) =>
          `<figure><img src="data:image/png;base64,${png.toString('base64')}"></figure>`;
        // A PNG's width and height stand at bytes 16 and 20 of its header.
        const [desktop, chromium] = [pair.desktop, pair.chromium];
        await page.setViewportSize({
          width: desktop.readUInt32BE(16) + GAP + chromium.readUInt32BE(16),
          height: Math.max(desktop.readUInt32BE(20), chromium.readUInt32BE(20)),
        });
        await page.setContent(
          `<style>body{margin:0;display:flex;align-items:flex-start;gap:${GAP}px;background:#fff}figure{margin:0}img{display:block}</style>${image(desktop)}${image(chromium)}`,
        );
        await page.waitForFunction('[...document.images].every((image) => image.complete)');
        await page.screenshot({ path: path.join(outputDir, `${view}-side-by-side.png`) });
      }
    } finally {
      await joiner.close();
    }
    console.log(`engine parity screenshots (desktop left, Chromium right): ${outputDir}`);
  }

  const onEach = (run: (surface: Surface) => Promise<void>) =>
    Promise.all(surfaces.map((surface) => run(surface)));

  test('an open channel with a mention is filled as intended', async () => {
    await onEach(async (surface) => {
      await surface.click(`.server-rail-button[aria-label="Parity"]`);
      await surface.waitFor(
        `document.querySelector('.channel-row[data-channel-id="${general.id}"]')`,
      );
      await surface.click(`.channel-row[data-channel-id="${general.id}"]`);
      await surface.waitFor("document.querySelector('.message-mention-pill')");
    });
    await capture('channel');

    const parts: Part[] = [
      'activeServer',
      'activeChannel',
      'mentionPill',
      'centrePanel',
      'channelPanel',
    ];
    const [desktop, chromium] = surfaces as [Surface, Surface];
    for (const part of parts) {
      const drawnOnDesktop = await backgroundOf(desktop, part);
      const drawnInChromium = await backgroundOf(chromium, part);
      assertIntended(part, drawnOnDesktop, 'desktop');
      assertIntended(part, drawnInChromium, 'chromium');
      assert.equal(drawnOnDesktop, drawnInChromium, `${part} differs between the engines`);
    }
  });

  test('a message jumped to is highlighted as intended', async () => {
    await onEach(async (surface) => {
      await surface.click('.message-reply-reference');
      await surface.waitFor(
        `document.querySelector('.message-row.is-highlighted[data-message-id="${answered.id}"]')`,
      );
      // The fill fades in over a transition: wait for it to settle.
      await surface.waitFor(
        `getComputedStyle(document.querySelector('.message-row.is-highlighted')).backgroundColor === 'rgba(75, 142, 255, 0.18)'`,
      );
    });
    await capture('highlight');
    for (const surface of surfaces) {
      assertIntended(
        'highlightedMessage',
        await backgroundOf(surface, 'highlightedMessage'),
        surface.name,
      );
    }
  });

  test('a toast is filled as intended', async () => {
    await onEach(async (surface) => {
      await surface.click('.composer-gif-button');
      await surface.waitFor("document.querySelector('.toast-card')");
    });
    await capture('toast');
    for (const surface of surfaces) {
      assertIntended('toast', await backgroundOf(surface, 'toast'), surface.name);
    }
  });

  test('the composer grows with its text up to its limit and shrinks when sent in both engines', async () => {
    const height = (surface: Surface) =>
      surface.evaluate<number>(
        "document.querySelector('.composer-input').getBoundingClientRect().height",
      );
    const heights: Record<string, number[]> = {};
    await onEach(async (surface) => {
      await surface.click('.composer-input');
      const empty = await height(surface);
      await surface.insertText('one\ntwo\nthree\nfour');
      await surface.waitFor(
        `document.querySelector('.composer-input').value.split('\\n').length === 4`,
      );
      const fourLines = await height(surface);
      await surface.insertText('\nmore'.repeat(20));
      await surface.waitFor(
        `document.querySelector('.composer-input').value.split('\\n').length === 24`,
      );
      const many = await height(surface);
      heights[surface.name] = [empty, fourLines, many];
    });
    await capture('composer');
    // Sending empties the box, and it shrinks back to one line.
    await onEach(async (surface) => {
      await surface.pressEnter();
      await surface.waitFor("document.querySelector('.composer-input').value === ''");
      heights[surface.name]!.push(await height(surface));
    });
    for (const [name, [empty, fourLines, many, sent]] of Object.entries(heights)) {
      assert.ok(empty! >= 36 && empty! < 48, `${name}: an empty composer is one line (${empty})`);
      assert.ok(
        fourLines! > empty! * 2,
        `${name}: four lines grow the box (${empty} → ${fourLines})`,
      );
      assert.equal(many, 240, `${name}: the box stops at its limit`);
      assert.equal(sent, empty, `${name}: a sent message leaves a one-line box`);
    }
    // The same fonts on the same machine: the engines agree to the pixel or so.
    heights.desktop!.forEach((value, index) =>
      assert.ok(Math.abs(value - heights.chromium![index]!) <= 2, JSON.stringify(heights)),
    );
  });

  test('a channel written to elsewhere is marked unread and opens at its unread divider', async () => {
    const [desktop, chromium] = surfaces as [Surface, Surface];
    // Another member writes in a channel neither viewer has open.
    await apiCall(service.origin, poster, 'POST', `/channels/${news.id}/messages`, {
      content: 'news while you were elsewhere',
    });
    await onEach((surface) =>
      surface.waitFor(
        `document.querySelector('.channel-row.is-unread[data-channel-id="${news.id}"]')`,
      ),
    );
    const unreadName = (surface: Surface) =>
      surface.evaluate<string>(
        `getComputedStyle(document.querySelector('.channel-row[data-channel-id="${news.id}"] .channel-row-name')).fontWeight`,
      );
    assert.equal(await unreadName(desktop), await unreadName(chromium));
    await capture('unread-channel');
    // The divider stands only until the view at the bottom reports the
    // channel read, so its fill is taken the moment it is drawn.
    await onEach(async (surface) => {
      await surface.evaluate(`(() => {
        const seen = () => {
          const divider = document.querySelector('.unread-divider');
          if (!divider || window.__dividerFill) return;
          window.__dividerFill = getComputedStyle(divider, '::after').backgroundColor;
          observer.disconnect();
        };
        const observer = new MutationObserver(seen);
        observer.observe(document.body, { childList: true, subtree: true });
        return true;
      })()`);
      await surface.click(`.channel-row[data-channel-id="${news.id}"]`);
      await surface.waitFor('window.__dividerFill');
    });
    const [drawnOnDesktop, drawnInChromium] = await Promise.all(
      [desktop, chromium].map((surface) => surface.evaluate<string>('window.__dividerFill')),
    );
    assertIntended('unreadDivider', drawnOnDesktop!, 'desktop');
    assertIntended('unreadDivider', drawnInChromium!, 'chromium');
  });
});
