// The notification centre against the real service, in real Chromium: a
// mention made while the reader is in the social workspace raises the
// launcher live, the centre lists it with its headline, opening it switches
// to the server and channel with the message highlighted, and marking
// everything read clears the count in the reader's other tab as well.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import {
  apiCall,
  registerAccount,
  sharedServer,
  signedInPage,
  type ChannelRecord,
  type Grant,
  type ServerRecord,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';

const LAUNCHER = 'Bildirimleri aç';

async function openSocial(page: Page): Promise<void> {
  await page.locator('.server-rail-home').click();
  await page.locator('.social-panel').waitFor();
}

function badge(page: Page) {
  return page.getByRole('button', { name: LAUNCHER }).locator('.notification-launcher-badge');
}

describe('the notification centre', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let server: ServerRecord;
  let plans: ChannelRecord;
  let bobPage: Page;
  let bobSecondTab: Page;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adanotify');
    bob = await registerAccount(service.origin, 'bobnotify');
    ({ server } = await sharedServer(service.origin, ada, [bob], 'Notify Guild'));
    bobPage = await signedInPage(browser, service.origin, bob);
    bobSecondTab = await signedInPage(browser, service.origin, bob);
    await openSocial(bobPage);
    await bobSecondTab.getByRole('button', { name: LAUNCHER }).waitFor();
    // A channel bob has not opened (made after bob's tabs chose their channel): mentions in the channel on screen are read at once.
    plans = await apiCall<ChannelRecord>(
      service.origin,
      ada,
      'POST',
      `/servers/${server.id}/channels`,
      { name: 'plans', type: 'text' },
    );
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('a mention raises the launcher live and opening it shows the message', async () => {
    assert.equal(await badge(bobPage).count(), 0);
    const mention = await apiCall<{ id: string }>(
      service.origin,
      ada,
      'POST',
      `/channels/${plans.id}/messages`,
      { content: `look here <@${bob.user.id}>` },
    );
    await badge(bobPage).filter({ hasText: '1' }).waitFor();

    await bobPage.getByRole('button', { name: LAUNCHER }).click();
    const centre = bobPage.getByRole('dialog', { name: 'Notifications' });
    await centre.getByText('1 unread').waitFor();
    const entry = centre.locator('.notification-entry.is-unread');
    assert.equal(await entry.count(), 1);
    assert.equal(
      await entry.locator('.notification-entry-headline').textContent(),
      'adanotify mentioned you',
    );
    assert.equal(await entry.locator('.notification-entry-kind').textContent(), 'Mention');
    assert.match(
      (await entry.locator('.notification-entry-context').textContent()) ?? '',
      /Notify Guild • #plans/,
    );

    await entry.click();
    await centre.waitFor({ state: 'detached' });
    await bobPage.locator(`.is-highlighted[data-message-id="${mention.id}"]`).waitFor();
    assert.equal(await bobPage.locator('.chat-panel-name').textContent(), 'plans');
    assert.equal(await badge(bobPage).count(), 0);
    const counts = await apiCall<{ unreadCount: number }>(
      service.origin,
      bob,
      'GET',
      '/notifications/unread-count',
    );
    assert.equal(counts.unreadCount, 0);
  });

  test('"Mark as read" clears the count in the other tab too', async () => {
    // Back to the social workspace so the mentions stay unread.
    await openSocial(bobPage);
    await apiCall(service.origin, ada, 'POST', `/servers/${server.id}/channels`, {
      name: 'elsewhere',
      type: 'text',
    });
    const channels = await apiCall<ChannelRecord[]>(
      service.origin,
      ada,
      'GET',
      `/servers/${server.id}/channels`,
    );
    const elsewhere = channels.find((channel) => channel.name === 'elsewhere');
    assert.ok(elsewhere);
    for (const text of ['one', 'two']) {
      await apiCall(service.origin, ada, 'POST', `/channels/${elsewhere.id}/messages`, {
        content: `${text} <@${bob.user.id}>`,
      });
    }
    await badge(bobPage).filter({ hasText: '2' }).waitFor();
    await badge(bobSecondTab).filter({ hasText: '2' }).waitFor();

    await bobPage.getByRole('button', { name: LAUNCHER }).click();
    const centre = bobPage.getByRole('dialog', { name: 'Notifications' });
    await centre.getByRole('button', { name: 'Mark as read' }).click();
    await centre.getByText('There are no new notifications right now.').waitFor();
    assert.equal(await centre.locator('.notification-entry.is-unread').count(), 0);
    assert.ok(await centre.getByRole('button', { name: 'Mark as read' }).isDisabled());
    await badge(bobPage).waitFor({ state: 'detached' });
    await badge(bobSecondTab).waitFor({ state: 'detached' });
  });

  test('marking someone else’s notification is refused and changes nothing', async () => {
    await apiCall(service.origin, bob, 'POST', `/channels/${plans.id}/messages`, {
      content: `for you <@${ada.user.id}>`,
    });
    const adas = await apiCall<Array<{ id: string; isRead: boolean }>>(
      service.origin,
      ada,
      'GET',
      '/notifications',
    );
    assert.equal(adas.length, 1);
    const response = await fetch(`${service.origin}/api/notifications/read`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${bob.accessToken}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ notificationIds: [adas[0].id] }),
    });
    assert.equal(response.status, 404);
    assert.equal(((await response.json()) as { code: string }).code, 'notifications.not_found');
    const after = await apiCall<Array<{ isRead: boolean }>>(
      service.origin,
      ada,
      'GET',
      '/notifications',
    );
    assert.equal(after[0].isRead, false);
  });
});
