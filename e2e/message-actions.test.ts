// Two people act on channel messages against the real service: the owner
// pins, edits, forwards and deletes; the other person sees each change,
// opens the edit history and reports.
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
  type ServerRecord,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';
import { channelRow } from './support/sidebar';

const WAIT = 15000;

interface MessageRecord {
  id: string;
  content: string;
}

function rowOf(page: Page, messageId: string): Locator {
  return page.locator(`.message-row[data-message-id="${messageId}"]`);
}

/** Points at the row so its hover bar shows, then presses one of its actions. */
async function act(page: Page, messageId: string, action: string): Promise<void> {
  const row = rowOf(page, messageId);
  await row.waitFor({ timeout: WAIT });
  await row.hover();
  await row.locator('.message-actions-bar').getByRole('button', { name: action }).click();
}

function toast(page: Page, text: string): Locator {
  return page.locator('.toast-card .toast-message', { hasText: text });
}

async function openChannel(page: Page, channel: ChannelRecord): Promise<void> {
  await channelRow(page, channel.id).click();
  await page.locator('.chat-panel-name', { hasText: channel.name }).waitFor({ timeout: WAIT });
  await page.waitForSelector('.composer-input', { timeout: WAIT });
}

describe('message actions between two people', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let server: ServerRecord;
  let general: ChannelRecord;
  let news: ChannelRecord;
  let archive: ChannelRecord;
  let adaPage: Page;
  let bobPage: Page;

  const post = (content: string) =>
    apiCall<MessageRecord>(service.origin, ada, 'POST', `/channels/${general.id}/messages`, {
      content,
    });

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adaact');
    bob = await registerAccount(service.origin, 'bobact');
    ({ server, general } = await sharedServer(service.origin, ada, [bob], 'Actions Room'));
    const createChannel = (name: string) =>
      apiCall<ChannelRecord>(service.origin, ada, 'POST', `/servers/${server.id}/channels`, {
        name,
        type: 'text',
      });
    news = await createChannel('news');
    archive = await createChannel('archive');

    adaPage = await signedInPage(browser, service.origin, ada);
    bobPage = await signedInPage(browser, service.origin, bob);
    for (const page of [adaPage, bobPage]) {
      await page.locator('.channel-sidebar-server-name', { hasText: server.name }).waitFor({
        timeout: WAIT,
      });
      await openChannel(page, general);
    }
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('a pinned message is listed in the pins panel, and its entry jumps to it', async () => {
    const pinned = await post('keep this one in sight');
    await act(adaPage, pinned.id, 'Pin message');
    await toast(adaPage, 'Message pinned').waitFor({ timeout: WAIT });
    // The other side sees the badge through the hub.
    await rowOf(bobPage, pinned.id).locator('.message-pinned-badge').waitFor({ timeout: WAIT });

    await adaPage.getByRole('button', { name: 'Pinned messages' }).click();
    const panel = adaPage.locator('.pins-panel');
    await panel.locator('.pins-panel-count', { hasText: '1 pinned messages' }).waitFor({
      timeout: WAIT,
    });
    const entry = panel.locator('.pins-panel-entry');
    assert.equal(await entry.count(), 1);
    assert.match((await entry.textContent()) ?? '', /adaact.*keep this one in sight/);

    await entry.click();
    await panel.waitFor({ state: 'detached', timeout: WAIT });
    await adaPage
      .locator(`.message-row.is-highlighted[data-message-id="${pinned.id}"]`)
      .waitFor({ timeout: WAIT });

    // Unpinning from the hover bar clears the badge for both.
    await act(adaPage, pinned.id, 'Remove message from pins');
    await toast(adaPage, 'Message removed from pins').waitFor({ timeout: WAIT });
    await rowOf(bobPage, pinned.id)
      .locator('.message-pinned-badge')
      .waitFor({ state: 'detached', timeout: WAIT });
  });

  test('an edit reaches the other side, whose edit history shows the earlier text', async () => {
    const edited = await post('the original words');
    await act(adaPage, edited.id, 'Edit message');
    const box = rowOf(adaPage, edited.id).locator('.message-edit-input');
    await box.waitFor({ timeout: WAIT });
    assert.equal(await box.inputValue(), 'the original words');
    // The hover bar stays away while the box is open.
    assert.equal(await rowOf(adaPage, edited.id).locator('.message-actions-bar').count(), 0);
    await box.fill('the better words');
    await box.press('Enter');
    await box.waitFor({ state: 'detached', timeout: WAIT });

    const bobRow = rowOf(bobPage, edited.id);
    await bobRow.locator('.message-content', { hasText: 'the better words' }).waitFor({
      timeout: WAIT,
    });
    await bobRow.getByRole('button', { name: 'Edited' }).click();
    const dialog = bobPage.locator('.revisions-dialog');
    await dialog.locator('.revisions-dialog-entry').nth(1).waitFor({ timeout: WAIT });
    const entries = await dialog.locator('.revisions-dialog-content').allTextContents();
    assert.deepEqual(entries, ['the better words', 'the original words']);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached', timeout: WAIT });

    // The same message, reported twice by the other person.
    for (const expected of ['Message reported', 'You already reported this message']) {
      await act(bobPage, edited.id, 'Report message');
      const report = bobPage.locator('.report-dialog');
      await report.getByRole('textbox').fill('  not nice  ');
      await report.getByRole('button', { name: 'Send report' }).click();
      await toast(bobPage, expected).waitFor({ timeout: WAIT });
      await report.waitFor({ state: 'detached', timeout: WAIT });
    }
  });

  test('a message forwarded to two channels arrives there with the forward banner', async () => {
    const source = await post('worth sharing twice');
    await act(adaPage, source.id, 'Forward');
    const dialog = adaPage.locator('.forward-dialog');
    const offered = await dialog.locator('.forward-dialog-name').allTextContents();
    assert.deepEqual(offered.sort(), ['archive', 'news']);
    await dialog.getByRole('checkbox', { name: 'news' }).check();
    await dialog.getByRole('checkbox', { name: 'archive' }).check();
    await dialog.getByRole('button', { name: 'Forward (2)' }).click();
    await toast(adaPage, 'Forwarded to 2 channels.').waitFor({ timeout: WAIT });
    await dialog.waitFor({ state: 'detached', timeout: WAIT });

    for (const target of [news, archive]) {
      await openChannel(bobPage, target);
      const copy = bobPage.locator('.message-row', { hasText: 'worth sharing twice' });
      await copy.waitFor({ timeout: WAIT });
      assert.equal(
        (await copy.locator('.message-forward-banner').textContent())?.trim(),
        '↪ Forwarded from #general by adaact',
      );
    }
    await openChannel(bobPage, general);
  });

  test('a confirmed delete removes the message for the other person too', async () => {
    const doomed = await post('this will not last');
    await rowOf(bobPage, doomed.id).waitFor({ timeout: WAIT });
    const questions: string[] = [];
    adaPage.once('dialog', (dialog) => {
      questions.push(dialog.message());
      void dialog.accept();
    });
    await act(adaPage, doomed.id, 'Delete message');
    await rowOf(bobPage, doomed.id).waitFor({ state: 'detached', timeout: WAIT });
    await rowOf(adaPage, doomed.id).waitFor({ state: 'detached', timeout: WAIT });
    assert.deepEqual(questions, ['Do you want to delete this message?']);
  });
});
