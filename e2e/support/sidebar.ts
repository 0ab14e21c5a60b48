// The channel sidebar as a browser test sees it: the tree read from the page
// or from the REST API in one comparable shape, pointer drags done with the
// real mouse, and a record of the layout requests a page sends.
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import type { Locator, Page } from 'playwright-core';
import { apiCall, type Grant } from './accounts';

/**
 * A channel tree by names: the top-level sequence (a category shows as
 * "≡ name", a channel without category as its name) and the channels of
 * every category in order.
 */
export interface TreeShape {
  top: string[];
  categories: Record<string, string[]>;
}

export interface ChannelRecord {
  id: string;
  name: string;
  type: string;
  categoryId: string | null;
  position: number;
}

export interface CategoryRecord {
  id: string;
  name: string;
  position: number;
}

export interface LayoutBody {
  categories: { id: string; position: number }[];
  channels: { id: string; categoryId: string | null; position: number }[];
}

const byPosition = <T extends { position: number; id: string }>(a: T, b: T) =>
  a.position - b.position || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** The tree as the service stores it. */
export async function serviceTree(
  origin: string,
  grant: Grant,
  serverId: string,
): Promise<{ shape: TreeShape; categories: CategoryRecord[]; channels: ChannelRecord[] }> {
  const [categories, channels] = await Promise.all([
    apiCall<CategoryRecord[]>(origin, grant, 'GET', `/servers/${serverId}/channels/categories`),
    apiCall<ChannelRecord[]>(origin, grant, 'GET', `/servers/${serverId}/channels`),
  ]);
  const top = [
    ...categories.map((category) => ({ ...category, label: `≡ ${category.name}` })),
    ...channels
      .filter((channel) => channel.categoryId === null)
      .map((channel) => ({ ...channel, label: channel.name })),
  ].sort(byPosition);
  const shape: TreeShape = { top: top.map((entry) => entry.label), categories: {} };
  for (const category of [...categories].sort(byPosition)) {
    shape.categories[category.name] = channels
      .filter((channel) => channel.categoryId === category.id)
      .sort(byPosition)
      .map((channel) => channel.name);
  }
  return { shape, categories, channels };
}

/** The tree as the page draws it. */
export function pageTree(page: Page): Promise<TreeShape> {
  return page.evaluate(() => {
    const shape: { top: string[]; categories: Record<string, string[]> } = {
      top: [],
      categories: {},
    };
    const tree = document.querySelector('.channel-tree');
    if (!tree) return shape;
    for (const child of Array.from(tree.children)) {
      if (child.classList.contains('channel-entry')) {
        shape.top.push(child.querySelector('.channel-row-name')?.textContent ?? '');
      } else if (child.classList.contains('channel-category')) {
        const name = child.querySelector('.channel-category-name')?.textContent ?? '';
        shape.top.push(`≡ ${name}`);
        shape.categories[name] = Array.from(
          child.querySelectorAll('.channel-category-children .channel-row-name'),
        ).map((row) => row.textContent ?? '');
      }
    }
    return shape;
  });
}

/** Waits until the page draws `expected`, then checks it (for a readable failure). */
export async function expectPageTree(
  page: Page,
  expected: TreeShape,
  timeoutMs = 8000,
): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  let seen = await pageTree(page);
  while (!isDeepStrictEqual(seen, expected) && Date.now() < deadline) {
    await page.waitForTimeout(100);
    seen = await pageTree(page);
  }
  assert.deepEqual(seen, expected);
}

/** Opens a server from the server list and waits for its sidebar. */
export async function openServer(page: Page, name: string): Promise<void> {
  await page.locator(`.server-rail-button[aria-label="${name}"]`).click();
  await page.locator('.channel-sidebar-server-name', { hasText: name }).waitFor();
  await page.locator('.channel-tree .channel-row').first().waitFor();
}

export function channelRow(page: Page, channelId: string): Locator {
  return page.locator(`.channel-row[data-channel-id="${channelId}"]`);
}

export function dropSlot(page: Page, key: string): Locator {
  return page.locator(`.channel-drop-slot[data-target="${key}"]`);
}

async function centre(locator: Locator): Promise<{ x: number; y: number }> {
  const box = await locator.boundingBox();
  if (!box) throw new Error('the element is not visible');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

export interface DragOptions {
  /** Runs while the button is still held over the target. */
  whileHeld?: () => Promise<void>;
}

/**
 * Presses the primary button on `source`, moves well past the drag threshold,
 * then glides to the centre of `target` (measured again once the drag has
 * started, since the slots grow while dragging) and releases there.
 */
export async function dragWithMouse(
  page: Page,
  source: Locator,
  target: Locator,
  options: DragOptions = {},
): Promise<void> {
  const start = await centre(source);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 4, start.y + 8, { steps: 4 });
  const end = await centre(target);
  await page.mouse.move(end.x, end.y, { steps: 12 });
  // The last step lands on the target itself, so it becomes the current one.
  await page.mouse.move(end.x + 1, end.y, { steps: 1 });
  await options.whileHeld?.();
  await page.mouse.up();
}

/** The layout requests a page sends from now on, with their bodies. */
export function recordLayoutRequests(page: Page): { bodies: LayoutBody[]; stop: () => void } {
  const bodies: LayoutBody[] = [];
  const onRequest = (request: { url(): string; method(): string; postDataJSON(): unknown }) => {
    if (request.method() === 'PUT' && request.url().endsWith('/channels/layout')) {
      bodies.push(request.postDataJSON() as LayoutBody);
    }
  };
  page.on('request', onRequest);
  return { bodies, stop: () => page.off('request', onRequest) };
}
