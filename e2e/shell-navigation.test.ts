// The application shell in real Chromium against the real service started
// with its demo world: the first server and its first text channel after
// signing in, the hub group joined when another server is selected, invite
// links in the start address, the quick switcher, and the connection banner
// while the service goes away and comes back on the same port and data.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import { apiCall, englishContext, registerAccount, type Grant } from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';

const DEMO_PASSWORD = 'murvane-demo';
const WAIT = { timeout: 15000 };

interface ServerRecord {
  id: string;
  name: string;
  ownerId: string;
}
interface ChannelRecord {
  id: string;
  name: string;
  type: string;
  categoryId: string | null;
}
interface CategoryRecord {
  id: string;
  name: string;
}

describe('application shell and navigation with the demo world', () => {
  let dataDir: string;
  let port: number;
  let service: RunningService;
  let browser: Browser;
  /** REST sessions of the demo users, by user name and by id. */
  const demo = new Map<string, Grant>();

  const api = <T>(grant: Grant, method: string, route: string, body?: unknown) =>
    apiCall<T>(service.origin, grant, method, route, body);

  async function restSignIn(username: string): Promise<Grant> {
    const response = await fetch(`${service.origin}/api/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ identifier: username, password: DEMO_PASSWORD }),
    });
    const text = await response.text();
    assert.equal(response.status, 200, `demo sign-in of ${username}: ${text}`);
    return JSON.parse(text) as Grant;
  }

  function demoUser(idOrName: string): Grant {
    const grant =
      demo.get(idOrName) ?? [...demo.values()].find((entry) => entry.user.id === idOrName);
    assert.ok(grant, `no demo session for ${idOrName}`);
    return grant;
  }

  const serversOf = (grant: Grant) => api<ServerRecord[]>(grant, 'GET', '/servers');
  const channelsOf = (grant: Grant, serverId: string) =>
    api<ChannelRecord[]>(grant, 'GET', `/servers/${serverId}/channels`);

  /** The first text channel in the order the service lists them. */
  async function firstTextChannel(grant: Grant, serverId: string): Promise<ChannelRecord> {
    const channel = (await channelsOf(grant, serverId)).find((entry) => entry.type === 'text');
    assert.ok(channel, `server ${serverId} has a text channel`);
    return channel;
  }

  /** A page in a fresh English context, signed in as `grant`, opened at `address`. */
  async function pageSignedIn(grant: Grant, address = '/'): Promise<Page> {
    const page = await (await englishContext(browser)).newPage();
    await page.goto(`${service.origin}/api/health`);
    await page.evaluate((session: Grant) => {
      window.localStorage.setItem('accessToken', session.accessToken);
      window.localStorage.setItem('refreshToken', session.refreshToken);
      window.localStorage.setItem('user', JSON.stringify(session.user));
    }, grant);
    await page.goto(`${service.origin}${address}`);
    return page;
  }

  async function signInThroughPage(page: Page, identifier: string): Promise<void> {
    await page.waitForSelector('.auth-layout', WAIT);
    await page.fill('#auth-identifier', identifier);
    await page.fill('#auth-password', DEMO_PASSWORD);
    await page.click('.auth-form .primary-button');
    await page.waitForSelector('.workspace-page', WAIT);
  }

  /** Waits until the page shows `server` with `channel` open, in the rail, sidebar and centre. */
  async function expectSelection(
    page: Page,
    server: ServerRecord,
    channel: ChannelRecord,
  ): Promise<void> {
    await page.locator('.server-rail-button.is-active').and(railButton(page, server)).waitFor(WAIT);
    await page
      .locator('.channel-sidebar-server-name', { hasText: server.name })
      .first()
      .waitFor(WAIT);
    await page.locator(`.channel-row.is-active[data-channel-id="${channel.id}"]`).waitFor(WAIT);
    await page.locator('.chat-panel-name', { hasText: channel.name }).waitFor(WAIT);
    assert.deepEqual(await page.locator('.server-rail-button.is-active').count(), 1);
    assert.equal(await page.locator('.chat-panel-name').textContent(), channel.name);
  }

  function railButton(page: Page, server: ServerRecord) {
    return page.locator(`.server-rail-button[aria-label="${server.name}"]`);
  }

  /** Waits until the realtime connection is up: the banner is gone. */
  async function waitConnected(page: Page): Promise<void> {
    await page.waitForSelector('.workspace-page', WAIT);
    await page.locator('.floating-banner').waitFor({ state: 'detached', ...WAIT });
  }

  /** Sets a mark on the window that a reload would lose. */
  async function markWindow(page: Page): Promise<void> {
    await page.evaluate(() => {
      (window as unknown as { shellMark?: string }).shellMark = 'same-document';
    });
  }

  async function assertNotReloaded(page: Page): Promise<void> {
    const mark = await page.evaluate(
      () => (window as unknown as { shellMark?: string }).shellMark ?? null,
    );
    assert.equal(mark, 'same-document', 'the page was not reloaded');
  }

  before(async () => {
    // Our own data directory, so the service can be stopped and started on it again.
    dataDir = mkdtempSync(path.join(tmpdir(), 'murvane-e2e-shell-'));
    service = await startService({ dataDir, args: ['--seed-demo'] });
    port = Number(new URL(service.origin).port);
    browser = await launchBrowser();
    for (const name of ['ada', 'linus', 'grace']) demo.set(name, await restSignIn(name));
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
  });

  test('signing in through the sign-in page opens the first server on its first text channel', async () => {
    const ada = demoUser('ada');
    const servers = await serversOf(ada);
    assert.ok(servers.length >= 2, 'ada is in both demo servers');
    const first = servers[0]!;
    // A text channel outside every category: the service lists it before the
    // categorised ones, while the sidebar draws it after them. "First" follows
    // the service's order.
    await api(ada, 'POST', `/servers/${first.id}/channels`, {
      name: 'lobby',
      type: 'text',
      topic: null,
      categoryId: null,
    });
    const expected = await firstTextChannel(ada, first.id);

    const page = await (await englishContext(browser)).newPage();
    await page.goto(`${service.origin}/`);
    await signInThroughPage(page, 'ada@demo.murvane.test');

    await expectSelection(page, first, expected);
    // The rail lists the servers in the order the service returned them.
    await page
      .locator('.server-rail-button')
      .nth(servers.length - 1)
      .waitFor(WAIT);
    assert.deepEqual(
      await page
        .locator('.server-rail-button')
        .evaluateAll((buttons) => buttons.map((button) => button.getAttribute('aria-label'))),
      servers.map((server) => server.name),
    );
    const sidebarFirstText = await page
      .locator('.channel-tree .channel-row.is-text')
      .first()
      .getAttribute('data-channel-id');
    assert.notEqual(
      sidebarFirstText,
      expected.id,
      'the fixture makes the sidebar order differ from the service order',
    );
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('user') ?? 'null'));
    assert.equal(stored.username, 'ada');
    await page.context().close();
  });

  test('selecting another server joins its hub group: its structure changes arrive live', async () => {
    // A page user whose second server is run by somebody else, who makes the change.
    let viewer: Grant | undefined;
    let second: ServerRecord | undefined;
    for (const name of ['ada', 'linus']) {
      const servers = await serversOf(demoUser(name));
      if (servers.length >= 2 && servers[1]!.ownerId !== demoUser(name).user.id) {
        viewer = demoUser(name);
        second = servers[1]!;
        break;
      }
    }
    assert.ok(viewer && second, 'a demo user whose second server belongs to another');
    const owner = demoUser(second.ownerId);
    const firstServer = (await serversOf(viewer))[0]!;

    const page = await pageSignedIn(viewer);
    await expectSelection(page, firstServer, await firstTextChannel(viewer, firstServer.id));
    await waitConnected(page);
    await markWindow(page);

    await railButton(page, second).click();
    const opened = await firstTextChannel(viewer, second.id);
    await expectSelection(page, second, opened);

    // The owner adds a channel and renames the open one through the REST API.
    const created = await api<ChannelRecord>(owner, 'POST', `/servers/${second.id}/channels`, {
      name: 'fresh-news',
      type: 'text',
      topic: null,
      categoryId: null,
    });
    await page.locator(`.channel-row[data-channel-id="${created.id}"]`).waitFor(WAIT);
    assert.equal(
      await page
        .locator(`.channel-row[data-channel-id="${created.id}"] .channel-row-name`)
        .textContent(),
      'fresh-news',
    );
    await api(owner, 'PATCH', `/servers/${second.id}/channels/${opened.id}`, {
      name: 'renamed-live',
      topic: 'Renamed while open',
    });
    await page.locator('.chat-panel-name', { hasText: 'renamed-live' }).waitFor(WAIT);
    await page
      .locator(`.channel-row[data-channel-id="${opened.id}"] .channel-row-name`, {
        hasText: 'renamed-live',
      })
      .waitFor(WAIT);
    await page.locator('.chat-panel-topic', { hasText: 'Renamed while open' }).waitFor(WAIT);
    await assertNotReloaded(page);
    await page.context().close();
  });

  for (const route of ['with a stored session', 'signing in after opening it'] as const) {
    test(`an invite link in the start address for a server already joined opens it (${route})`, async () => {
      const ada = demoUser('ada');
      const servers = await serversOf(ada);
      // Not the first server, which opens anyway after sign-in.
      const target = servers[1]!;
      const owner = demoUser(target.ownerId);
      const invite = await api<{ code: string }>(owner, 'POST', `/servers/${target.id}/invites`, {
        expiresInHours: 24,
        isUnlimited: false,
      });
      const address = `/?invite=${encodeURIComponent(invite.code)}`;

      let page: Page;
      if (route === 'with a stored session') {
        page = await pageSignedIn(ada, address);
      } else {
        page = await (await englishContext(browser)).newPage();
        await page.goto(`${service.origin}${address}`);
        await page.waitForSelector('.auth-layout', WAIT);
        assert.equal(new URL(page.url()).search, '', 'the code leaves the address bar at once');
        await signInThroughPage(page, 'ada');
      }

      const toastCard = page.locator('.toast-card', {
        hasText: 'You were already in this server, so it opened directly',
      });
      await toastCard.waitFor(WAIT);
      assert.match((await toastCard.getAttribute('class')) ?? '', /\bis-info\b/);
      assert.equal(new URL(page.url()).search, '', 'the invite is gone from the address');
      const expected = await firstTextChannel(ada, target.id);
      await expectSelection(page, target, expected);
      // The start-up finishing afterwards does not take the selection back to the first server.
      await waitConnected(page);
      await expectSelection(page, target, expected);
      assert.equal(await page.locator('.toast-card.is-error').count(), 0);
      assert.equal(await page.locator('.toast-card', { hasText: 'Invite accepted' }).count(), 0);
      // Still a member once, nothing joined twice.
      const afterwards = await serversOf(ada);
      assert.deepEqual(
        afterwards.map((server) => server.id),
        servers.map((server) => server.id),
      );
      await page.context().close();
    });
  }

  test('an invite link in the start address for a new server joins it, lists it and opens it', async () => {
    const grace = demoUser('grace');
    const initial = await serversOf(grace);
    const target = (await serversOf(demoUser('linus'))).find(
      (server) => !initial.some((held) => held.id === server.id),
    );
    assert.ok(target, 'a demo server that grace is not in');
    const owner = demoUser(target.ownerId);
    const invite = await api<{ code: string }>(owner, 'POST', `/servers/${target.id}/invites`, {
      expiresInHours: 24,
      isUnlimited: false,
    });

    const page = await pageSignedIn(grace, `/?invite=${encodeURIComponent(invite.code)}`);
    await page.locator('.toast-card.is-success', { hasText: 'Invite accepted' }).waitFor(WAIT);
    const expected = await firstTextChannel(grace, target.id);
    await expectSelection(page, target, expected);
    await waitConnected(page);
    await expectSelection(page, target, expected);
    // The rail holds the new server as well as the old ones.
    const now = await serversOf(grace);
    assert.equal(now.length, initial.length + 1);
    for (const server of now) await railButton(page, server).waitFor(WAIT);
    assert.equal(await page.locator('.server-rail-button').count(), now.length);
    await page.context().close();
  });

  test('Ctrl+K opens the quick switcher; "gen" ranks gen, general, regen, off-gen', async () => {
    const owner = await registerAccount(service.origin, 'switcher');
    const server = await api<ServerRecord>(owner, 'POST', '/servers', { name: 'Switchboard' });
    const categories = await api<CategoryRecord[]>(
      owner,
      'GET',
      `/servers/${server.id}/channels/categories`,
    );
    const textCategory = categories.find((category) => category.name === 'Text channels');
    assert.ok(textCategory, 'a new server has a "Text channels" category');
    // Created in an order unlike the ranking.
    for (const name of ['off-gen', 'regen', 'gen']) {
      await api(owner, 'POST', `/servers/${server.id}/channels`, {
        name,
        type: 'text',
        topic: null,
        categoryId: textCategory.id,
      });
    }
    const channels = await channelsOf(owner, server.id);
    const byName = (name: string) => channels.find((channel) => channel.name === name)!;

    const page = await pageSignedIn(owner);
    await expectSelection(page, server, await firstTextChannel(owner, server.id));

    await page.keyboard.press('Control+k');
    const switcher = page.locator('.quick-switcher');
    await switcher.waitFor(WAIT);
    await page.waitForFunction(
      () => document.activeElement?.classList.contains('quick-switcher-input') ?? false,
      undefined,
      WAIT,
    );
    assert.equal(
      await page.locator('.quick-switcher-input').getAttribute('placeholder'),
      'Search servers, channels, conversations…',
    );
    const rows = page.locator('.quick-switcher-row');
    const names = () => rows.locator('.quick-switcher-name').allTextContents();

    // An empty query: the server, then its channels in the service's order.
    assert.deepEqual(await names(), [
      'Switchboard',
      ...channels
        .filter((channel) => channel.type === 'text' || channel.type === 'voice')
        .map((channel) => channel.name),
    ]);
    assert.equal(await rows.first().locator('.quick-switcher-kind').textContent(), 'Server');

    await page.locator('.quick-switcher-input').pressSequentially('gen', { delay: 30 });
    await page.waitForFunction(
      () => document.querySelectorAll('.quick-switcher-row').length === 4,
      undefined,
      WAIT,
    );
    assert.deepEqual(await names(), ['gen', 'general', 'regen', 'off-gen']);
    assert.deepEqual(await rows.locator('.quick-switcher-detail').allTextContents(), [
      'Switchboard',
      'Switchboard',
      'Switchboard',
      'Switchboard',
    ]);
    assert.deepEqual(await rows.locator('.quick-switcher-kind').allTextContents(), [
      'Channel',
      'Channel',
      'Channel',
      'Channel',
    ]);
    assert.match((await rows.first().getAttribute('class')) ?? '', /\bis-active\b/);

    // Down three times reaches off-gen; Enter opens it and closes the switcher.
    for (let step = 0; step < 3; step++) await page.keyboard.press('ArrowDown');
    assert.match((await rows.nth(3).getAttribute('class')) ?? '', /\bis-active\b/);
    await page.keyboard.press('Enter');
    await switcher.waitFor({ state: 'detached', ...WAIT });
    await expectSelection(page, server, byName('off-gen'));

    // Opening again starts with an empty query; nothing matches a stranger's text; Escape closes.
    await page.keyboard.press('Control+K');
    await switcher.waitFor(WAIT);
    assert.equal(await page.locator('.quick-switcher-input').inputValue(), '');
    await page.locator('.quick-switcher-input').pressSequentially('zzz', { delay: 30 });
    await page.locator('.quick-switcher-empty', { hasText: 'No results.' }).waitFor(WAIT);
    await page.keyboard.press('Escape');
    await switcher.waitFor({ state: 'detached', ...WAIT });
    await page.context().close();
  });

  test('a short outage shows "Reconnecting" and the automatic retries bring the page back', async () => {
    const ada = demoUser('ada');
    const page = await pageSignedIn(ada);
    await waitConnected(page);
    await markWindow(page);

    await service.stop();
    const banner = page.locator('.floating-banner.is-connecting');
    await banner.waitFor(WAIT);
    assert.equal(await banner.locator('.floating-banner-title').textContent(), 'Reconnecting');
    assert.equal(await banner.locator('.floating-banner-note').textContent(), 'sync');
    assert.equal(await banner.locator('button').textContent(), 'Connecting...');
    assert.ok(await banner.locator('button').isDisabled());

    service = await startService({ dataDir, port, args: ['--seed-demo'] });
    // The retries run for about 19 s in all.
    await page.locator('.floating-banner').waitFor({ state: 'detached', timeout: 30000 });
    await assertNotReloaded(page);
    await page.context().close();
  });

  test('a lost connection shows "Connection lost"; after the service returns, Reconnect restores it', async () => {
    const ada = demoUser('ada');
    const server = (await serversOf(ada))[0]!;
    const page = await pageSignedIn(ada);
    await expectSelection(page, server, await firstTextChannel(ada, server.id));
    await waitConnected(page);
    await markWindow(page);

    await service.stop();
    // The automatic retries give up after about 19 s.
    const lost = page.locator('.floating-banner.is-disconnected');
    await lost.waitFor({ timeout: 45000 });
    assert.equal(await lost.locator('.floating-banner-title').textContent(), 'Connection lost');
    assert.equal(
      await lost.locator('.floating-banner-text').textContent(),
      'Messages and realtime presence are paused. Automatic retries are still running, or you can reconnect now.',
    );
    assert.equal(await lost.locator('.floating-banner-note').textContent(), 'offline');
    assert.equal(await lost.locator('button').textContent(), 'Reconnect');

    // Same port, same data: the stored session is still good.
    service = await startService({ dataDir, port, args: ['--seed-demo'] });
    await lost.locator('button', { hasText: 'Reconnect' }).click();
    await page.locator('.floating-banner').waitFor({ state: 'detached', ...WAIT });
    await assertNotReloaded(page);

    // The server's group is joined again: a change made now arrives live.
    const created = await api<ChannelRecord>(ada, 'POST', `/servers/${server.id}/channels`, {
      name: 'after-outage',
      type: 'text',
      topic: null,
      categoryId: null,
    });
    await page.locator(`.channel-row[data-channel-id="${created.id}"]`).waitFor(WAIT);
    await page.context().close();
  });
});
