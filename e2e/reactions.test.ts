// Two people react to one message against the real service, each in their own
// browser: what one does shows up live for the other, the details dialog
// names both, and the owner's clear empties the bar on both sides.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, Locator, Page } from 'playwright-core';
import {
  apiCall,
  registerAccount,
  sharedServer,
  signedInPage,
  type ChannelRecord,
  type Grant,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';

describe('reactions between two people', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let channel: ChannelRecord;
  let messageId: string;
  let adaPage: Page;
  let bobPage: Page;

  const row = (page: Page): Locator => page.locator(`.message-row[data-message-id="${messageId}"]`);
  const pill = (page: Page, label: string): Locator =>
    row(page).getByRole('button', { name: label, exact: true });
  const pills = (page: Page): Promise<(string | null)[]> =>
    row(page)
      .locator('.reaction-pill')
      .evaluateAll((found) => found.map((element) => element.getAttribute('aria-label')));

  async function pick(page: Page, emoji: string): Promise<void> {
    const picker = page.locator('.reaction-picker-popover');
    await picker.getByRole('button', { name: `React with ${emoji}` }).click();
    await picker.waitFor({ state: 'detached' });
  }

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adareacts');
    bob = await registerAccount(service.origin, 'bobreacts');
    ({ general: channel } = await sharedServer(service.origin, ada, [bob], 'Reaction Room'));
    ({ id: messageId } = await apiCall<{ id: string }>(
      service.origin,
      ada,
      'POST',
      `/channels/${channel.id}/messages`,
      { content: 'react to this', attachments: [] },
    ));

    adaPage = await signedInPage(browser, service.origin, ada);
    bobPage = await signedInPage(browser, service.origin, bob);
    for (const page of [adaPage, bobPage]) {
      await page.locator(`.channel-row[data-channel-id="${channel.id}"]`).click();
      await row(page).waitFor();
    }
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('the first reaction comes from the row’s action and shows live for the author', async () => {
    assert.deepEqual(await pills(bobPage), []);
    await row(bobPage).hover();
    await row(bobPage).getByRole('button', { name: 'Add reaction' }).click();
    await pick(bobPage, '👍');

    await pill(adaPage, '👍 ile tepki verildi, 1 kişi').waitFor();
    assert.match(
      (await pill(bobPage, '👍 ile tepki verildi, 1 kişi').getAttribute('class')) ?? '',
      /is-current-user/,
    );
    // The author did not react: the pill is not marked as theirs.
    assert.doesNotMatch(
      (await pill(adaPage, '👍 ile tepki verildi, 1 kişi').getAttribute('class')) ?? '',
      /is-current-user/,
    );
  });

  test('joining by the pill raises the count on the other side, each seeing their own mark', async () => {
    await pill(adaPage, '👍 ile tepki verildi, 1 kişi').click();
    await pill(bobPage, '👍 ile tepki verildi, 2 kişi').waitFor();
    await pill(adaPage, '👍 ile tepki verildi, 2 kişi').waitFor();
    for (const page of [adaPage, bobPage]) {
      assert.match(
        (await pill(page, '👍 ile tepki verildi, 2 kişi').getAttribute('class')) ?? '',
        /is-current-user/,
      );
    }
  });

  test('the add button picks a second emoji, and picking it again takes it back', async () => {
    await row(bobPage).getByRole('button', { name: 'Tepki ekle' }).click();
    await pick(bobPage, '🎉');
    await pill(adaPage, '🎉 ile tepki verildi, 1 kişi').waitFor();
    assert.deepEqual(await pills(adaPage), [
      '👍 ile tepki verildi, 2 kişi',
      '🎉 ile tepki verildi, 1 kişi',
    ]);

    await row(bobPage).getByRole('button', { name: 'Tepki ekle' }).click();
    await pick(bobPage, '🎉');
    await adaPage.waitForFunction(
      (id) =>
        !document.querySelector(
          `.message-row[data-message-id="${id}"] .reaction-pill[aria-label^="🎉"]`,
        ),
      messageId,
      { timeout: 10000 },
    );
    assert.deepEqual(await pills(bobPage), ['👍 ile tepki verildi, 2 kişi']);
  });

  test('the details dialog lists both people; a member may not clear them', async () => {
    await row(bobPage).getByRole('button', { name: '👍 tepkisini görüntüle' }).click();
    const dialog = bobPage.getByRole('dialog', { name: '👍' });
    await dialog.locator('.reaction-details-user', { hasText: '@adareacts' }).waitFor();
    const people = await dialog.locator('.reaction-details-username').allTextContents();
    assert.deepEqual([...people].sort(), ['@adareacts', '@bobreacts']);
    assert.equal(await dialog.getByRole('button', { name: 'Clear all reactions' }).count(), 0);
    await bobPage.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  test('the owner clears all reactions and the bar empties for both', async () => {
    await row(adaPage).getByRole('button', { name: '👍 tepkisini görüntüle' }).click();
    const dialog = adaPage.getByRole('dialog', { name: '👍' });
    await dialog.getByRole('button', { name: 'Clear all reactions' }).click();
    await dialog.waitFor({ state: 'detached' });
    for (const page of [adaPage, bobPage]) {
      await page.waitForFunction(
        (id) => !document.querySelector(`.message-row[data-message-id="${id}"] .reaction-pill`),
        messageId,
        { timeout: 10000 },
      );
    }
    // Nothing was reacted any more: the channel row offers no add button of its own.
    assert.equal(await row(bobPage).getByRole('button', { name: 'Tepki ekle' }).count(), 0);
  });
});
