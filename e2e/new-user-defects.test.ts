// What a new user meets first, against the real service in Chromium: a
// shareable invite link opened in the browser, an image attachment opened
// full size, the channel settings dialog in English, and a sign-in against a
// service that has no friends or conversations yet.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, ConsoleMessage, Page } from 'playwright-core';
import {
  apiCall,
  englishContext,
  registerAccount,
  sharedServer,
  signedInPage,
  TEST_PASSWORD,
  type ChannelRecord,
  type Grant,
  type ServerRecord,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import { pngImage, postImageMessage } from './support/images';
import { startService, type RunningService } from './support/service';
import { channelRow } from './support/sidebar';

const WAIT = { timeout: 15000 };

interface Logged {
  type: string;
  text: string;
}

/** Everything the page writes to its console from now on. */
function recordConsole(page: Page): Logged[] {
  const logged: Logged[] = [];
  page.on('console', (message: ConsoleMessage) =>
    logged.push({ type: message.type(), text: message.text() }),
  );
  return logged;
}

async function signInThroughPage(page: Page, grant: Grant): Promise<void> {
  await page.waitForSelector('.auth-layout', WAIT);
  await page.fill('#auth-identifier', grant.user.username);
  await page.fill('#auth-password', TEST_PASSWORD);
  await page.click('.auth-form .primary-button');
  await page.waitForSelector('.workspace-page', WAIT);
}

describe('a new user', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let server: ServerRecord;
  let general: ChannelRecord;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adanew');
    bob = await registerAccount(service.origin, 'bobnew');
    ({ server, general } = await sharedServer(service.origin, ada, [bob], 'Welcome Hall'));
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  const inviteCases = [
    { name: 'signed out, signing in on the page', user: 'carolnew', lang: 'en', stored: false },
    { name: 'with a stored session', user: 'davenew', lang: 'tr', stored: true },
  ];
  for (const { name, user, lang, stored } of inviteCases) {
    test(`a shareable invite link joins and opens its server (${name})`, async () => {
      const guest = await registerAccount(service.origin, user);
      const invite = await apiCall<{ code: string }>(
        service.origin,
        ada,
        'POST',
        `/servers/${server.id}/invites`,
        {},
      );
      // Codes are read without regard to case, as people retype them.
      const link = `${service.origin}/${lang}/invite/${invite.code.toUpperCase()}`;

      let page: Page;
      if (stored) {
        page = await signedInPage(browser, service.origin, guest);
        await page.waitForSelector('.workspace-page', WAIT);
        await page.goto(link);
      } else {
        page = await (await englishContext(browser)).newPage();
        await page.goto(link);
        await page.waitForSelector('.auth-layout', WAIT);
        assert.equal(new URL(page.url()).pathname, '/', 'the link leaves the address bar at once');
        await signInThroughPage(page, guest);
      }

      await page.locator('.toast-card.is-success', { hasText: 'Invite accepted' }).waitFor(WAIT);
      await page.locator('.channel-sidebar-server-name', { hasText: 'Welcome Hall' }).waitFor(WAIT);
      await channelRow(page, general.id).waitFor(WAIT);
      const address = new URL(page.url());
      assert.equal(address.pathname + address.search, '/', 'the invite is gone from the address');
      const joined = await apiCall<ServerRecord[]>(service.origin, guest, 'GET', '/servers');
      assert.deepEqual(
        joined.map((entry) => entry.id),
        [server.id],
      );
      // A reload does not take the invite again.
      await page.reload();
      await page.waitForSelector('.workspace-page', WAIT);
      await page.locator('.channel-sidebar-server-name', { hasText: 'Welcome Hall' }).waitFor(WAIT);
      await page.locator('.floating-banner').waitFor({ state: 'detached', ...WAIT });
      assert.equal(await page.locator('.toast-card').count(), 0, 'nothing is joined again');
      await page.context().close();
    });
  }

  test('an image attachment opens full size and closes with Escape and its close button', async () => {
    await postImageMessage(service.origin, ada, general.id, 'sunset.png', pngImage(5, 3), 'look');
    const page = await signedInPage(browser, service.origin, bob);
    const logged = recordConsole(page);
    await channelRow(page, general.id).click(WAIT);
    const thumbnail = page.locator('.message-attachment.is-image', { hasText: 'sunset.png' });
    await thumbnail.waitFor(WAIT);

    const viewer = page.locator('[role=dialog][aria-modal=true]', {
      has: page.locator('.image-preview-image'),
    });
    for (const close of ['Escape', 'close button'] as const) {
      await thumbnail.click();
      await viewer.waitFor(WAIT);
      assert.equal(await viewer.locator('.image-preview-name').textContent(), 'sunset.png');
      // The full-size picture is the uploaded one, really loaded.
      const image = viewer.locator('.image-preview-image');
      await page.waitForFunction(
        (element) =>
          element instanceof HTMLImageElement && element.complete && element.naturalWidth > 0,
        await image.elementHandle(),
        WAIT,
      );
      assert.deepEqual(
        await image.evaluate((element: HTMLImageElement) => [
          element.naturalWidth,
          element.naturalHeight,
        ]),
        [5, 3],
      );
      if (close === 'Escape') await page.keyboard.press('Escape');
      else await viewer.getByRole('button', { name: 'Close preview' }).click();
      await viewer.waitFor({ state: 'detached', ...WAIT });
    }
    assert.deepEqual(
      logged.filter((entry) => entry.text.includes('no handler installed')),
      [],
    );
    await page.context().close();
  });

  test('text keeps its own face for digits and spaces while emoji come from the colour font', async () => {
    const page = await (await englishContext(browser)).newPage();
    await page.goto(`${service.origin}/`);
    await page.waitForSelector('.auth-layout', WAIT);
    // Written as text: a compiled helper function would not exist in the page.
    const widths = await page.evaluate<Record<string, number>>(`(async () => {
      await document.fonts.load('20px "Murvane Emoji"', '😀');
      const width = (family, text) => {
        const span = document.createElement('span');
        span.style.font = '20px sans-serif';
        span.style.fontFamily = family;
        span.textContent = text;
        document.body.append(span);
        const measured = span.getBoundingClientRect().width;
        span.remove();
        return measured;
      };
      const text = 'Room 12 #4 * 90';
      return {
        body: width('var(--font-body)', text),
        plain: width('sans-serif', text),
        emoji: width('var(--font-body)', '😀🔊'),
        colourEmoji: width('"Noto Color Emoji"', '😀🔊'),
      };
    })()`);
    // A colour emoji face that also took digits and spaces would widen them.
    assert.ok(Math.abs(widths.body! - widths.plain!) < 0.5, JSON.stringify(widths));
    assert.ok(Math.abs(widths.emoji! - widths.colourEmoji!) < 0.5, JSON.stringify(widths));
    await page.context().close();
  });

  test('the channel settings dialog shows slow mode in English', async () => {
    const page = await signedInPage(browser, service.origin, ada);
    await channelRow(page, general.id).click({ button: 'right', ...WAIT });
    await page.getByRole('menuitem', { name: 'Settings' }).click(WAIT);
    const dialog = page.locator('.channel-dialog');
    await dialog.waitFor(WAIT);
    const select = dialog.locator('.channel-slowmode-select');
    const labels = await select.locator('option').allTextContents();
    assert.deepEqual(
      [labels[0], labels[1], labels.at(-1), await select.inputValue()],
      ['Off', '5 s', '6 h', '0'],
    );
    assert.ok(labels.includes('5 min'), labels.join(', '));
    await dialog.getByText('Slow mode', { exact: true }).waitFor(WAIT);
    await dialog.getByText(/^Members wait this long between messages/).waitFor(WAIT);
    const text = (await dialog.textContent()) ?? '';
    for (const turkish of ['Yavaş', 'Kapalı', ' sn', ' dk', 'saat', 'Üyeler']) {
      assert.ok(!text.includes(turkish), `"${turkish}" in the English dialog: ${text}`);
    }
    await page.context().close();
  });

  describe('a new user signs in with no friends or conversations', () => {
    const lists = ['/api/friends', '/api/conversations'];

    async function signIn(
      user: string,
      answer?: number,
    ): Promise<{ page: Page; logged: Logged[]; statuses: Map<string, number> }> {
      const grant = await registerAccount(service.origin, user);
      await sharedServer(service.origin, grant, [], `${user} home`);
      const page = await (await englishContext(browser)).newPage();
      const logged = recordConsole(page);
      if (answer !== undefined) {
        // A real failure of the service, for the two lists only.
        for (const path of lists) {
          await page.route(`${service.origin}${path}`, (route) =>
            route.fulfill({
              status: answer,
              contentType: 'application/json',
              body: JSON.stringify({ code: 'common.unexpected', message: 'Unexpected' }),
            }),
          );
        }
      }
      const statuses = new Map<string, number>();
      page.on('response', (response) => {
        const path = new URL(response.url()).pathname;
        if (lists.includes(path)) statuses.set(path, response.status());
      });
      await page.goto(`${service.origin}/`);
      await signInThroughPage(page, grant);
      await page.locator('.channel-sidebar-server-name', { hasText: `${user} home` }).waitFor(WAIT);
      await page.locator('.floating-banner').waitFor({ state: 'detached', ...WAIT });
      await page.waitForFunction(() => document.querySelector('.channel-row') !== null);
      return { page, logged, statuses };
    }

    // Chromium itself notes every failed load ("Failed to load resource"),
    // which no page can prevent; what the client writes is what counts.
    const fromClient = (logged: Logged[]) =>
      logged.filter((entry) => !entry.text.startsWith('Failed to load resource'));

    test('the empty or absent lists are empty and nothing is reported', async () => {
      const { page, logged, statuses } = await signIn('erinnew');
      // Each list is either offered (empty for a new user) or not offered
      // yet (404); neither is a failure to report.
      assert.deepEqual([...statuses.keys()].sort(), [...lists].sort());
      for (const [path, status] of statuses) {
        assert.ok([200, 404].includes(status), `${path} answered ${status}`);
      }
      assert.deepEqual(
        fromClient(logged).filter(
          (entry) =>
            ['error', 'warning'].includes(entry.type) || /friends|conversation/i.test(entry.text),
        ),
        [],
      );
      assert.equal(await page.locator('.toast-card').count(), 0);
      await page.context().close();
    });

    test('a failing service is still reported as before', async () => {
      const { page, logged, statuses } = await signIn('frannew', 503);
      assert.deepEqual(Object.fromEntries(statuses), {
        '/api/friends': 503,
        '/api/conversations': 503,
      });
      assert.ok(
        fromClient(logged).some((entry) => entry.text.includes('friends overview load failed')),
        JSON.stringify(logged),
      );
      await page.context().close();
    });
  });
});
