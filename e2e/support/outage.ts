// Cutting one browser context off the service while the others carry on,
// and reading what a page shows of a channel.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { englishContext, type Grant } from './accounts';

const TRACKED = '__murvaneSockets';

/**
 * Keeps a list of the context's WebSockets so that a test can cut them.
 * Call before the pages of the context are opened.
 */
export async function trackWebSockets(context: BrowserContext): Promise<void> {
  await context.addInitScript((key: string) => {
    const sockets: WebSocket[] = [];
    (window as unknown as Record<string, WebSocket[]>)[key] = sockets;
    const Native = window.WebSocket;
    window.WebSocket = class extends Native {
      constructor(url: string | URL, protocols?: string | string[]) {
        super(url, protocols);
        sockets.push(this);
      }
    };
  }, TRACKED);
}

/**
 * Takes the context offline and drops its open WebSockets the way a lost
 * network does (offline emulation alone leaves an open socket up): the hub
 * client sees its connection lost and its retries fail until `goOnline`.
 */
export async function goOffline(context: BrowserContext): Promise<void> {
  await context.setOffline(true);
  for (const page of context.pages()) {
    await page.evaluate((key: string) => {
      for (const socket of (window as unknown as Record<string, WebSocket[]>)[key] ?? []) {
        // 4000: a code of the application's own range; anything but a normal close.
        if (socket.readyState <= WebSocket.OPEN) socket.close(4000, 'network lost');
      }
    }, TRACKED);
  }
}

export async function goOnline(context: BrowserContext): Promise<void> {
  await context.setOffline(false);
}

export interface SendAnswer {
  /** The final status; 0 when no answer came. */
  status: number;
  /** Refusals for sending too fast that were waited out and sent again. */
  throttled: number;
}

/**
 * Sends a message through the REST API. A refusal for sending too fast
 * (429, nothing stored) is waited out as its `retryAfterSeconds` says and the
 * same text sent again; any other answer is returned.
 */
export async function sendMessage(
  origin: string,
  grant: Grant,
  channelId: string,
  content: string,
): Promise<SendAnswer> {
  let throttled = 0;
  for (;;) {
    let response: Response;
    try {
      response = await fetch(`${origin}/api/channels/${channelId}/messages`, {
        method: 'POST',
        headers: {
          Authorization: `Bearer ${grant.accessToken}`,
          'Content-Type': 'application/json',
        },
        body: JSON.stringify({ content }),
      });
    } catch {
      return { status: 0, throttled };
    }
    const body: unknown = await response.json().catch(() => null);
    if (response.status !== 429) return { status: response.status, throttled };
    throttled += 1;
    const metadata = (body as { metadata?: { retryAfterSeconds?: unknown } } | null)?.metadata;
    const seconds =
      typeof metadata?.retryAfterSeconds === 'number' ? metadata.retryAfterSeconds : 1;
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  }
}

/** Sends a message and insists that it was stored. */
export async function postMessage(
  origin: string,
  grant: Grant,
  channelId: string,
  content: string,
): Promise<void> {
  const { status } = await sendMessage(origin, grant, channelId, content);
  if (status < 200 || status >= 300) throw new Error(`sending "${content}" answered ${status}`);
}

/** The texts of the message rows the page draws, top to bottom. */
export async function shownMessages(page: Page): Promise<string[]> {
  return page.locator('.message-row .message-content').allTextContents();
}

/** Marks the window; `sameDocument` tells whether it was reloaded since. */
export async function markDocument(page: Page): Promise<void> {
  await page.evaluate(() => {
    (window as unknown as { outageMark?: string }).outageMark = 'same-document';
  });
}

export async function sameDocument(page: Page): Promise<boolean> {
  return page.evaluate(
    () => (window as unknown as { outageMark?: string }).outageMark === 'same-document',
  );
}

/**
 * A page in its own English context, signed in as `grant`, whose WebSockets
 * `goOffline` can cut.
 */
export async function signedInCuttablePage(
  browser: Browser,
  origin: string,
  grant: Grant,
): Promise<Page> {
  const context = await englishContext(browser);
  await trackWebSockets(context);
  const page = await context.newPage();
  await page.goto(`${origin}/api/health`);
  await page.evaluate((session: Grant) => {
    window.localStorage.setItem('accessToken', session.accessToken);
    window.localStorage.setItem('refreshToken', session.refreshToken);
    window.localStorage.setItem('user', JSON.stringify(session.user));
  }, grant);
  await page.goto(`${origin}/`);
  return page;
}

/**
 * Every message the page's timeline holds, by id, read by scrolling it from
 * the bottom to the very top (which also loads older pages on the way). Fails
 * when one drawn window shows a message twice.
 */
export async function collectTimeline(page: Page): Promise<Map<string, string>> {
  const seen = new Map<string, string>();
  const list = page.locator('.message-list');
  await list.hover();
  let unchangedTurns = 0;
  while (unchangedTurns < 5) {
    const drawn = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('.message-list [data-message-id]')].map((row) => [
        row.dataset.messageId ?? '',
        row.querySelector('.message-content')?.textContent ?? '',
      ]),
    );
    const ids = drawn.map(([id]) => id);
    if (new Set(ids).size !== ids.length) throw new Error(`a message is drawn twice: ${ids}`);
    const before = seen.size;
    for (const [id, text] of drawn) seen.set(id!, text!);
    const atTop = await list.evaluate(
      (element) =>
        element.scrollTop === 0 &&
        !element.querySelector('.message-list-load-more, .message-list-chip'),
    );
    unchangedTurns = atTop && seen.size === before ? unchangedTurns + 1 : 0;
    await page.mouse.wheel(0, -600);
    await page.waitForTimeout(atTop ? 200 : 50);
  }
  return seen;
}
