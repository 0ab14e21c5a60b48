// Layout and interaction in real Chromium at an ordinary window size, against
// the real service: the mention suggestions float over the composer without
// squeezing the text box; context menus (and their submenus) opened low in
// the window stay inside it; the channel permissions dialog closes on Escape
// and its "Add" buttons fit their columns; starting a channel drag does not
// move the rows under the pointer, and the drop lands where the pointer is.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, Locator, Page } from 'playwright-core';
import { apiCall, registerAccount, type Grant } from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';
import {
  channelRow,
  dropSlot,
  expectPageTree,
  openServer,
  recordLayoutRequests,
  serviceTree,
} from './support/sidebar';

const WINDOW = { width: 1280, height: 720 };
const WAIT = 15000;

interface ServerRecord {
  id: string;
  name: string;
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

async function boxOf(locator: Locator): Promise<Box> {
  const box = await locator.boundingBox();
  assert.ok(box, 'the element is drawn');
  return box;
}

function insideWindow(box: Box): boolean {
  return (
    box.x >= 0 &&
    box.y >= 0 &&
    box.x + box.width <= WINDOW.width &&
    box.y + box.height <= WINDOW.height
  );
}

/** Whether a press at the centre of `locator` would reach it (nothing covers it). */
function reachable(locator: Locator): Promise<boolean> {
  return locator.evaluate((element) => {
    const rect = element.getBoundingClientRect();
    const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    return hit !== null && element.contains(hit);
  });
}

/** Every item of a menu lies inside the window and can be pressed. */
async function expectItemsReachable(items: Locator, what: string): Promise<void> {
  const count = await items.count();
  assert.ok(count > 0, `${what} has items`);
  for (let at = 0; at < count; at += 1) {
    const item = items.nth(at);
    const label = (await item.textContent()) ?? '';
    const box = await boxOf(item);
    assert.ok(insideWindow(box), `${what}: "${label}" at ${JSON.stringify(box)} is off screen`);
    assert.ok(await reachable(item), `${what}: "${label}" is covered`);
  }
}

describe('layout at 1280 × 720', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let page: Page;
  /** Many channels, the last one low in the window; bob is a member. */
  let tallServer: ServerRecord;
  /** A few channels to drag. */
  let dragServer: ServerRecord;

  const api = <T>(method: string, path: string, body?: unknown) =>
    apiCall<T>(service.origin, ada, method, path, body);

  async function serverWithChannels(name: string, inText: string[], loose: string[]) {
    const server = await api<ServerRecord>('POST', '/servers', { name });
    const { categories } = await serviceTree(service.origin, ada, server.id);
    const text = categories.find((category) => category.name === 'Text channels');
    assert.ok(text, 'a new server has a "Text channels" category');
    for (const channel of inText) {
      await api('POST', `/servers/${server.id}/channels`, {
        name: channel,
        topic: null,
        type: 'text',
        categoryId: text.id,
      });
    }
    for (const channel of loose) {
      await api('POST', `/servers/${server.id}/channels`, {
        name: channel,
        topic: null,
        type: 'text',
        categoryId: null,
      });
    }
    const invite = await api<{ code: string }>('POST', `/servers/${server.id}/invites`, {});
    await apiCall(service.origin, bob, 'POST', `/invites/${invite.code}/join`);
    return server;
  }

  async function channelId(serverId: string, name: string): Promise<string> {
    const { channels } = await serviceTree(service.origin, ada, serverId);
    const found = channels.find((channel) => channel.name === name);
    assert.ok(found, `channel ${name} exists`);
    return found.id;
  }

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adalayout');
    bob = await registerAccount(service.origin, 'boblayout');
    const many = Array.from({ length: 12 }, (_, at) => `room-${String(at + 1).padStart(2, '0')}`);
    tallServer = await serverWithChannels('Tall Server', many, ['lowest']);
    dragServer = await serverWithChannels('Drag Server', ['alpha', 'beta', 'gamma', 'delta'], []);

    const context = await browser.newContext({ locale: 'en-US', viewport: WINDOW });
    page = await context.newPage();
    await page.goto(`${service.origin}/api/health`);
    await page.evaluate((session: Grant) => {
      window.localStorage.setItem('accessToken', session.accessToken);
      window.localStorage.setItem('refreshToken', session.refreshToken);
      window.localStorage.setItem('user', JSON.stringify(session.user));
    }, ada);
    await page.goto(`${service.origin}/`);
    await page.waitForSelector('.server-rail', { timeout: WAIT });
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('the mention suggestions float above the composer and leave the text box as it was', async () => {
    await openServer(page, 'Tall Server');
    await channelRow(page, await channelId(tallServer.id, 'general')).click();
    const input = page.locator('.composer-input');
    await input.waitFor({ timeout: WAIT });
    await input.click();
    const before = await boxOf(input);
    const composer = await boxOf(page.locator('.composer-box'));

    await input.pressSequentially('hello @bo', { delay: 20 });
    const popover = page.locator('.mention-popover');
    await popover.locator('.mention-popover-item', { hasText: 'boblayout' }).waitFor({
      timeout: WAIT,
    });
    const during = await boxOf(input);
    assert.deepEqual(during, before, 'the text box keeps its place and size');
    assert.deepEqual(await boxOf(page.locator('.composer-box')), composer);
    const list = await boxOf(popover);
    assert.ok(
      list.y + list.height <= composer.y,
      `the list (${JSON.stringify(list)}) ends above the composer (${composer.y})`,
    );
    assert.ok(insideWindow(list));
    assert.ok(await reachable(popover.locator('.mention-popover-item').first()));

    // Picking a suggestion still works from where the list now is.
    await popover.locator('.mention-popover-item', { hasText: 'boblayout' }).click();
    await popover.waitFor({ state: 'detached' });
    assert.equal(await input.inputValue(), 'hello @boblayout ');
    assert.deepEqual(await boxOf(input), before);
    await input.fill('');
  });

  test('the menu of the lowest channel and its submenu stay inside the window', async () => {
    await openServer(page, 'Tall Server');
    const lowest = channelRow(page, await channelId(tallServer.id, 'lowest'));
    await lowest.scrollIntoViewIfNeeded();
    const row = await boxOf(lowest);
    assert.ok(
      row.y + row.height > WINDOW.height / 2,
      `the lowest channel sits in the lower half of the window (${row.y})`,
    );
    await lowest.click({ button: 'right', position: { x: row.width / 2, y: row.height / 2 } });
    const menu = page.locator('.channel-menu');
    await menu.waitFor();
    const items = menu.locator(':scope > .popup-menu-item');
    await expectItemsReachable(items, 'channel menu');
    const menuBox = await boxOf(menu);

    // The mute submenu opens beside its item and moves nothing of the menu.
    await menu.getByRole('menuitem', { name: 'Mute for…' }).click();
    const submenu = page.locator('.channel-mute-submenu');
    await submenu.waitFor();
    await expectItemsReachable(submenu.locator('.popup-menu-item'), 'mute submenu');
    await expectItemsReachable(items, 'channel menu with the submenu open');
    assert.deepEqual(await boxOf(menu), menuBox, 'opening the submenu leaves the menu in place');
    const sub = await boxOf(submenu);
    assert.ok(
      sub.x >= menuBox.x + menuBox.width - 1 || sub.x + sub.width <= menuBox.x + 1,
      `the submenu (${JSON.stringify(sub)}) opens beside the menu (${JSON.stringify(menuBox)})`,
    );

    // "Delete" is reachable and does what it says: it asks for confirmation.
    await menu.getByRole('menuitem', { name: 'Delete' }).click();
    const dialog = page.locator('.channel-dialog');
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await lowest.count(), 1, 'cancelled, the channel is still there');
  });

  test('the permissions dialog closes on Escape and its Add buttons fit their columns', async () => {
    await openServer(page, 'Tall Server');
    const general = channelRow(page, await channelId(tallServer.id, 'general'));
    const saves: string[] = [];
    const onRequest = (request: { method(): string; url(): string }) => {
      if (request.method() === 'PUT' && request.url().includes('/permissions')) {
        saves.push(request.url());
      }
    };
    page.on('request', onRequest);
    try {
      // Escape straight after opening, and again after adding a rule (the
      // pressed button turns disabled and lets the focus go).
      for (const addFirst of [false, true]) {
        // Scrolled into view first: the sidebar's menus close on a scroll.
        await general.scrollIntoViewIfNeeded();
        await page.waitForTimeout(100);
        await general.click({ button: 'right' });
        await page.locator('.channel-menu').getByRole('menuitem', { name: 'Permissions' }).click();
        const dialog = page.locator('.channel-permissions-dialog');
        await dialog.locator('.channel-permissions-add').waitFor({ timeout: WAIT });

        // Both columns lie within the row they share, and each Add button within its column.
        const grid = dialog.locator('.channel-permissions-add');
        const row = await boxOf(grid);
        const columns = grid.locator(':scope > .server-dialog-field');
        assert.equal(await columns.count(), 2);
        for (const [at, button] of [
          [0, '.channel-permissions-add-role'],
          [1, '.channel-permissions-add-member'],
        ] as const) {
          const column = await boxOf(columns.nth(at));
          const add = await boxOf(dialog.locator(button));
          assert.ok(
            column.x >= row.x - 0.5 && column.x + column.width <= row.x + row.width + 0.5,
            `column ${at} (${JSON.stringify(column)}) lies within its row (${JSON.stringify(row)})`,
          );
          assert.ok(
            add.x >= column.x - 0.5 && add.x + add.width <= column.x + column.width + 0.5,
            `${button} (${JSON.stringify(add)}) lies within its column (${JSON.stringify(column)})`,
          );
          assert.equal(await dialog.locator(button).textContent(), 'Add');
        }
        assert.equal(
          await grid.evaluate((element) => element.scrollWidth <= element.clientWidth),
          true,
          'nothing sticks out of the row',
        );

        if (addFirst) {
          await dialog
            .locator('.channel-permissions-add-member')
            .locator('xpath=preceding-sibling::select')
            .selectOption({ label: 'boblayout' });
          await dialog.locator('.channel-permissions-add-member').click();
          await dialog
            .locator('.channel-permission-rule', { hasText: 'boblayout' })
            .waitFor({ timeout: WAIT });
        }
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached', timeout: 3000 });
      }
      assert.deepEqual(saves, [], 'Escape discards the edits');
    } finally {
      page.off('request', onRequest);
      // Leave no dialog behind for the next test, whatever happened here.
      const open = page.locator('.channel-permissions-dialog');
      if ((await open.count()) > 0) {
        await open.getByRole('button', { name: 'Cancel' }).click();
      }
    }
  });

  test('starting a drag leaves the rows in place and the drop lands where the pointer is', async () => {
    await openServer(page, 'Drag Server');
    const { categories } = await serviceTree(service.origin, ada, dragServer.id);
    const textId = categories.find((category) => category.name === 'Text channels')!.id;
    const initial = {
      top: ['≡ Text channels', '≡ Voice channels'],
      categories: {
        'Text channels': ['general', 'alpha', 'beta', 'gamma', 'delta'],
        'Voice channels': ['Lounge'],
      },
    };
    await expectPageTree(page, initial);
    const row = (name: string) =>
      page.locator('.channel-tree .channel-row').filter({
        has: page.locator('.channel-row-name', { hasText: new RegExp(`^${name}$`) }),
      });

    const cases = [
      {
        what: 'onto the slot between alpha and beta',
        drag: 'delta',
        aim: async () => {
          const slot = await boxOf(dropSlot(page, `category:${textId}:2`));
          return { x: slot.x + slot.width / 2, y: slot.y + slot.height / 2 };
        },
        expected: ['general', 'alpha', 'delta', 'beta', 'gamma'],
      },
      {
        what: 'onto the lower half of general, so just after it',
        drag: 'gamma',
        aim: async () => {
          const target = await boxOf(row('general'));
          return { x: target.x + target.width / 2, y: target.y + target.height * 0.75 };
        },
        expected: ['general', 'gamma', 'alpha', 'delta', 'beta'],
      },
    ];

    for (const entry of cases) {
      const layouts = recordLayoutRequests(page);
      try {
        const dragged = row(entry.drag);
        const watched = [dragged, row('general'), row('beta')];
        const before = await Promise.all(watched.map(boxOf));
        const start = { x: before[0]!.x + before[0]!.width / 2, y: before[0]!.y + 8 };
        await page.mouse.move(start.x, start.y);
        await page.mouse.down();
        await page.mouse.move(start.x + 2, start.y + 3, { steps: 2 });
        assert.equal(
          await page.evaluate(() => document.body.classList.contains('is-channel-dragging')),
          false,
          'under 6 px the press is not a drag yet',
        );
        await page.mouse.move(start.x + 4, start.y + 6, { steps: 2 });
        await page.waitForFunction(() => document.body.classList.contains('is-channel-dragging'));
        const during = await Promise.all(watched.map(boxOf));
        assert.deepEqual(during, before, `${entry.what}: no row moves when the drag starts`);

        const aim = await entry.aim();
        await page.mouse.move(aim.x, aim.y, { steps: 10 });
        await page.mouse.move(aim.x + 1, aim.y, { steps: 1 });
        await page.mouse.up();

        const expected = {
          top: initial.top,
          categories: { 'Text channels': entry.expected, 'Voice channels': ['Lounge'] },
        };
        await expectPageTree(page, expected);
        await page.waitForFunction(() => !document.querySelector('.channel-tree.is-reordering'));
        assert.equal(layouts.bodies.length, 1, `${entry.what}: one layout request`);
        assert.deepEqual((await serviceTree(service.origin, ada, dragServer.id)).shape, expected);
      } finally {
        layouts.stop();
      }
    }
  });
});
