// Two people in one server text channel, each in their own browser context,
// against the real service: typing shows and expires, messages and uploads
// reach the other side, and presence follows a user who leaves.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import {
  registerAccount,
  sharedServer,
  signedInPage,
  type ChannelRecord,
  type Grant,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';

describe('a text channel with two people', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let channel: ChannelRecord;
  let adaPage: Page;
  let bobPage: Page;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adachat');
    bob = await registerAccount(service.origin, 'bobchat');
    ({ general: channel } = await sharedServer(service.origin, ada, [bob], 'Chat Room'));

    adaPage = await signedInPage(browser, service.origin, ada);
    bobPage = await signedInPage(browser, service.origin, bob);
    for (const page of [adaPage, bobPage]) {
      await page.locator(`.channel-row[data-channel-id="${channel.id}"]`).click();
      await page.waitForSelector('.composer-input');
    }
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('typing shows on the other side and expires', async () => {
    await adaPage.locator('.composer-input').pressSequentially('hel', { delay: 30 });
    const indicator = bobPage.locator('.typing-indicator-text');
    await indicator.waitFor({ timeout: 5000 });
    assert.match((await indicator.textContent()) ?? '', /adachat/);
    // Nothing more is typed: the entry expires on its own.
    await indicator.waitFor({ state: 'detached', timeout: 6000 });
    await adaPage.locator('.composer-input').fill('');
  });

  test('a message sent by one appears for the other, and the answer comes back', async () => {
    await adaPage.locator('.composer-input').fill('hello from ada');
    await adaPage.locator('.composer-input').press('Enter');
    await bobPage.locator('.message-content', { hasText: 'hello from ada' }).waitFor();
    // The box empties once the send call has returned, which may come after
    // the other side already shows the message.
    await adaPage.waitForFunction(
      () => document.querySelector<HTMLTextAreaElement>('.composer-input')?.value === '',
      undefined,
      { timeout: 10000 },
    );

    await bobPage.locator('.composer-input').fill('hi ada');
    await bobPage.locator('.composer-input').press('Enter');
    await adaPage.locator('.message-content', { hasText: 'hi ada' }).waitFor();

    // Both see the same history after a reload, oldest first.
    await bobPage.reload();
    await bobPage.locator(`.channel-row[data-channel-id="${channel.id}"]`).click();
    await bobPage.locator('.message-content', { hasText: 'hi ada' }).waitFor();
    const texts = await bobPage.locator('.message-content').allTextContents();
    assert.ok(texts.indexOf('hello from ada') < texts.indexOf('hi ada'));
  });

  test('an attached file is uploaded and shown to the other side', async () => {
    await adaPage.locator('.composer input[type=file]').setInputFiles({
      name: 'notes.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('line one\nline two\n'),
    });
    await adaPage.locator('.composer-input').fill('the notes');
    await adaPage.locator('.composer-input').press('Enter');
    const card = bobPage.locator('.message-attachment', { hasText: 'notes.txt' });
    await card.waitFor({ timeout: 15000 });
  });

  test('presence follows the other user in the mention suggestions', async () => {
    async function bobStatus(): Promise<string> {
      const input = adaPage.locator('.composer-input');
      await input.fill('');
      await input.pressSequentially('@bobc', { delay: 20 });
      const item = adaPage.locator('.mention-popover-item', { hasText: 'bobchat' });
      await item.waitFor();
      const presence = item.locator('.mention-popover-presence');
      return (await presence.getAttribute('class')) ?? '';
    }
    assert.match(await bobStatus(), /is-online/);
    await bobPage.context().close();
    await adaPage.waitForFunction(
      () => document.querySelector('.mention-popover-item .mention-popover-presence.is-offline'),
      undefined,
      { timeout: 10000 },
    );
    assert.match(await bobStatus(), /is-offline/);
  });
});
