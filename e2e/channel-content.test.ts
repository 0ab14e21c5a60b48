// What a message carries and how the timeline holds it, with two people in
// one server against the real service: a mention picked from the suggestions,
// a link that asks before it leaves, an image that really loads; unread and
// mention badges on a channel that is not on screen; a scrolled-up view that
// stays put when someone posts; a reply that jumps to the answered message.
// Then the service's refusals of bad message input, by status and code.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { pngImage } from './support/images';
import type { Page } from 'playwright-core';
import type { Browser } from 'playwright-core';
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

interface MessageRecord {
  id: string;
  content: string;
  replyTo: { messageId?: string; content: string } | null;
  attachments: { id: string; fileName: string; isImage: boolean }[];
}
interface MessagePage {
  messages: MessageRecord[];
}
interface UploadSession {
  uploadUrl: string;
  fields: Record<string, string>;
  objectKey: string;
}

const WAIT = 15000;
const HISTORY_LINES = 80;
const SEEDERS = 8;

/** A REST call whose refusal is the point: its status and error body. */
async function rawCall(
  origin: string,
  grant: Grant,
  method: string,
  path: string,
  body: unknown,
): Promise<{ status: number; body: { code?: string; metadata?: Record<string, unknown> } }> {
  const response = await fetch(`${origin}/api${path}`, {
    method,
    headers: { Authorization: `Bearer ${grant.accessToken}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : {} };
}

/** The topmost message row that shows in the list, and how far below the list's top it starts. */
function firstVisibleRow(page: Page): Promise<{ id: string; offset: number } | null> {
  return page.evaluate(() => {
    const list = document.querySelector('.message-list');
    if (!list) return null;
    const top = list.getBoundingClientRect().top;
    for (const row of list.querySelectorAll<HTMLElement>('.message-row[data-message-id]')) {
      const rect = row.getBoundingClientRect();
      if (rect.bottom > top + 1) return { id: row.dataset.messageId ?? '', offset: rect.top - top };
    }
    return null;
  });
}

function distanceFromBottom(page: Page): Promise<number> {
  return page.evaluate(() => {
    const list = document.querySelector('.message-list');
    return list ? list.scrollHeight - list.scrollTop - list.clientHeight : -1;
  });
}

/** Whether the row of `messageId` lies inside the list's visible area. */
function rowInView(page: Page, messageId: string): Promise<boolean> {
  return page.evaluate((id) => {
    const list = document.querySelector('.message-list');
    const row = list?.querySelector(`.message-row[data-message-id="${id}"]`);
    if (!list || !row) return false;
    const view = list.getBoundingClientRect();
    const rect = row.getBoundingClientRect();
    return rect.top >= view.top - 1 && rect.bottom <= view.bottom + 1;
  }, messageId);
}

async function openChannel(page: Page, channel: ChannelRecord): Promise<void> {
  await channelRow(page, channel.id).click();
  await page.locator('.chat-panel-name', { hasText: channel.name }).waitFor({ timeout: WAIT });
  await page.waitForSelector('.composer-input', { timeout: WAIT });
}

describe('message content and the timeline with two people', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let server: ServerRecord;
  let general: ChannelRecord;
  let lobby: ChannelRecord;
  let history: ChannelRecord;
  const historyIds: string[] = [];
  let adaPage: Page;
  let bobPage: Page;

  const createChannel = (name: string) =>
    apiCall<ChannelRecord>(service.origin, ada, 'POST', `/servers/${server.id}/channels`, {
      name,
      type: 'text',
    });

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adacontent');
    bob = await registerAccount(service.origin, 'bobcontent');
    // A long history, written by several people since each may only send so
    // many messages at once.
    const seeders: Grant[] = [];
    for (let index = 0; index < SEEDERS; index += 1) {
      seeders.push(await registerAccount(service.origin, `seedcontent${index}`));
    }
    ({ server, general } = await sharedServer(
      service.origin,
      ada,
      [bob, ...seeders],
      'Content Room',
    ));
    lobby = await createChannel('lobby');
    history = await createChannel('history');
    for (let line = 1; line <= HISTORY_LINES; line += 1) {
      const author = seeders[Math.floor((line - 1) / (HISTORY_LINES / SEEDERS))]!;
      const sent = await apiCall<MessageRecord>(
        service.origin,
        author,
        'POST',
        `/channels/${history.id}/messages`,
        { content: `history line ${String(line).padStart(2, '0')}` },
      );
      historyIds.push(sent.id);
    }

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

  test('a mention, a link and an image reach the other side and behave', async () => {
    const input = adaPage.locator('.composer-input');
    await input.click();
    await input.pressSequentially('hi @bobc', { delay: 20 });
    await adaPage
      .locator('.mention-popover-item', { hasText: 'bobcontent' })
      .click({ timeout: WAIT });
    await input.pressSequentially('see https://example.com/page', { delay: 10 });
    await adaPage.locator('.composer input[type=file]').setInputFiles({
      name: 'dots.png',
      mimeType: 'image/png',
      buffer: pngImage(3, 2),
    });
    await input.press('Enter');

    const row = bobPage.locator('.message-row', { hasText: 'https://example.com/page' });
    await row.waitFor({ timeout: WAIT });
    // The sender's box empties once the service has answered the send.
    await adaPage.waitForFunction(
      () => document.querySelector<HTMLTextAreaElement>('.composer-input')?.value === '',
      undefined,
      { timeout: WAIT },
    );

    // The stored text holds the mention as a token, shown to the reader as a pill.
    const stored = await apiCall<MessagePage>(
      service.origin,
      bob,
      'GET',
      `/channels/${general.id}/messages`,
    );
    const sent = stored.messages.at(-1)!;
    assert.equal(sent.content, `hi <@${bob.user.id}> see https://example.com/page`);
    assert.deepEqual(
      sent.attachments.map(({ fileName, isImage }) => ({ fileName, isImage })),
      [{ fileName: 'dots.png', isImage: true }],
    );
    assert.equal(await row.locator('.message-mention-pill').textContent(), '@bobcontent');

    // The image thumbnail is the uploaded picture itself.
    const image = row.locator('.message-attachment.is-image img');
    await image.waitFor({ timeout: WAIT });
    await bobPage.waitForFunction(
      (element) =>
        element instanceof HTMLImageElement && element.complete && element.naturalWidth > 0,
      await image.elementHandle(),
      { timeout: WAIT },
    );
    assert.deepEqual(
      await image.evaluate((element: HTMLImageElement) => [
        element.naturalWidth,
        element.naturalHeight,
      ]),
      [3, 2],
    );

    // The link asks first and leaves the client where it is.
    const pageUrl = bobPage.url();
    const pagesBefore = bobPage.context().pages().length;
    const link = row.locator('.message-inline-link');
    assert.equal(await link.textContent(), 'https://example.com/page');
    await link.click();
    const dialog = bobPage.locator('.external-link-modal[role=dialog]');
    await dialog.waitFor({ timeout: WAIT });
    assert.equal(
      await dialog.locator('.external-link-modal-url').textContent(),
      'https://example.com/page',
    );
    assert.equal(await dialog.locator('.external-link-modal-host').textContent(), 'example.com');
    assert.equal(bobPage.url(), pageUrl);
    assert.equal(bobPage.context().pages().length, pagesBefore);
    await dialog.locator('.external-link-modal-cancel').click();
    await dialog.waitFor({ state: 'detached', timeout: WAIT });
    assert.equal(bobPage.url(), pageUrl);
  });

  test('a mention in a channel off screen shows its count until the channel is opened', async () => {
    await openChannel(bobPage, lobby);
    const badge = channelRow(bobPage, general.id).locator('.channel-row-mentions');
    assert.equal(await badge.count(), 0);

    await apiCall(service.origin, ada, 'POST', `/channels/${general.id}/messages`, {
      content: `over here <@${bob.user.id}>`,
    });
    await badge.waitFor({ timeout: WAIT });
    assert.equal(await badge.textContent(), '1');
    await apiCall(service.origin, ada, 'POST', `/channels/${general.id}/messages`, {
      content: `and again <@${bob.user.id}>`,
    });
    await bobPage.waitForFunction(
      (id) =>
        document.querySelector(`.channel-row[data-channel-id="${id}"] .channel-row-mentions`)
          ?.textContent === '2',
      general.id,
      { timeout: WAIT },
    );

    // Opening the channel reads its mentions; the count stays gone after leaving again.
    await openChannel(bobPage, general);
    await bobPage.locator('.message-content', { hasText: 'and again' }).waitFor({ timeout: WAIT });
    await badge.waitFor({ state: 'detached', timeout: WAIT });
    await openChannel(bobPage, lobby);
    assert.equal(await badge.count(), 0);
  });

  test('a message in a channel off screen marks it unread until the channel is opened', async () => {
    // bob looks at lobby, after the previous test.
    const generalRow = channelRow(bobPage, general.id);
    assert.doesNotMatch((await generalRow.getAttribute('class')) ?? '', /\bis-unread\b/);

    await apiCall(service.origin, ada, 'POST', `/channels/${general.id}/messages`, {
      content: 'nothing for bob in particular',
    });
    await bobPage.waitForFunction(
      (id) =>
        document
          .querySelector(`.channel-row[data-channel-id="${id}"]`)
          ?.classList.contains('is-unread') === true,
      general.id,
      { timeout: WAIT },
    );
    assert.equal(await generalRow.locator('.channel-row-mentions').count(), 0);

    await openChannel(bobPage, general);
    await bobPage
      .locator('.message-content', { hasText: 'nothing for bob in particular' })
      .waitFor({ timeout: WAIT });
    await openChannel(bobPage, lobby);
    assert.doesNotMatch((await generalRow.getAttribute('class')) ?? '', /\bis-unread\b/);
  });

  test('a reader scrolled up keeps the same messages in view when someone posts', async () => {
    await openChannel(adaPage, history);
    await adaPage
      .locator('.message-content', { hasText: `history line ${HISTORY_LINES}` })
      .waitFor({ timeout: WAIT });
    await adaPage.waitForFunction(
      () => {
        const list = document.querySelector('.message-list');
        return !!list && list.scrollHeight - list.scrollTop - list.clientHeight < 2;
      },
      undefined,
      { timeout: WAIT },
    );

    // Scroll up with the wheel, as a reader does, well away from both ends.
    const list = adaPage.locator('.message-list');
    const box = (await list.boundingBox())!;
    await adaPage.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let step = 0; step < 2; step += 1) {
      await adaPage.mouse.wheel(0, -200);
      await adaPage.waitForTimeout(100);
    }
    await adaPage.waitForFunction(
      () => {
        const element = document.querySelector('.message-list');
        return !!element && element.scrollHeight - element.scrollTop - element.clientHeight > 300;
      },
      undefined,
      { timeout: WAIT },
    );
    assert.ok(
      (await list.evaluate((element) => element.scrollTop)) > 200,
      'the view is still far from the top',
    );
    const before = await firstVisibleRow(adaPage);
    assert.ok(before, 'some row is in view');
    const heightBefore = await list.evaluate((element) => element.scrollHeight);

    const posted = await apiCall<MessageRecord>(
      service.origin,
      bob,
      'POST',
      `/channels/${history.id}/messages`,
      { content: 'a fresh line from bob' },
    );
    // The new message is in the list (it grew) but not in view.
    await adaPage.waitForFunction(
      (height) => (document.querySelector('.message-list')?.scrollHeight ?? 0) > height,
      heightBefore,
      { timeout: WAIT },
    );
    // Long enough for a smooth scroll to the bottom to have begun and ended.
    await adaPage.waitForTimeout(1200);
    const afterPost = await firstVisibleRow(adaPage);
    assert.equal(afterPost?.id, before.id);
    assert.ok(
      Math.abs((afterPost?.offset ?? Infinity) - before.offset) < 2,
      `the row stayed at ${before.offset}px, now ${afterPost?.offset}px`,
    );
    assert.equal(await rowInView(adaPage, posted.id), false);

    // Back at the bottom, the next message carries the view along.
    await adaPage.mouse.wheel(0, 20000);
    await adaPage.waitForFunction(
      () => {
        const element = document.querySelector('.message-list');
        return !!element && element.scrollHeight - element.scrollTop - element.clientHeight < 2;
      },
      undefined,
      { timeout: WAIT },
    );
    const next = await apiCall<MessageRecord>(
      service.origin,
      bob,
      'POST',
      `/channels/${history.id}/messages`,
      { content: 'and another one' },
    );
    await adaPage.waitForFunction(
      (id) => {
        const element = document.querySelector('.message-list');
        const row = element?.querySelector(`.message-row[data-message-id="${id}"]`);
        if (!element || !row) return false;
        return row.getBoundingClientRect().bottom <= element.getBoundingClientRect().bottom + 1;
      },
      next.id,
      { timeout: WAIT },
    );
    assert.ok((await distanceFromBottom(adaPage)) < 120);
  });

  test('a reply reference jumps to the answered message and highlights it for a while', async () => {
    const targetId = historyIds[4]!; // "history line 05", far beyond the newest page
    assert.equal(
      await adaPage.locator(`.message-row[data-message-id="${targetId}"]`).count(),
      0,
      'the answered message is not loaded yet',
    );
    const reply = await apiCall<MessageRecord>(
      service.origin,
      bob,
      'POST',
      `/channels/${history.id}/messages`,
      { content: 'answering an old one', replyToMessageId: targetId },
    );
    assert.equal(reply.replyTo?.content, 'history line 05');

    const replyRow = adaPage.locator(`.message-row[data-message-id="${reply.id}"]`);
    await replyRow.waitFor({ timeout: WAIT });
    const reference = replyRow.locator('.message-reply-reference');
    assert.match((await reference.textContent()) ?? '', /seedcontent0.*history line 05/);
    await reference.click();

    const target = adaPage.locator(`.message-row.is-highlighted[data-message-id="${targetId}"]`);
    await target.waitFor({ timeout: WAIT });
    const highlightedAt = Date.now();
    // The context around the target is drawn with it, and the target is in view.
    for (const line of ['history line 04', 'history line 06']) {
      await adaPage.locator('.message-content', { hasText: line }).waitFor({ timeout: WAIT });
    }
    await adaPage.waitForFunction(
      (id) => {
        const list = document.querySelector('.message-list');
        const row = list?.querySelector(`.message-row[data-message-id="${id}"]`);
        if (!list || !row) return false;
        const view = list.getBoundingClientRect();
        const rect = row.getBoundingClientRect();
        return rect.top >= view.top - 1 && rect.bottom <= view.bottom + 1;
      },
      targetId,
      { timeout: WAIT },
    );

    await adaPage.waitForFunction(
      (id) =>
        document
          .querySelector(`.message-row[data-message-id="${id}"]`)
          ?.classList.contains('is-highlighted') === false,
      targetId,
      { timeout: WAIT },
    );
    const shownFor = Date.now() - highlightedAt;
    assert.ok(shownFor > 1800 && shownFor < 6000, `highlighted for ${shownFor} ms`);
  });

  test('the service refuses bad message input with its status and code', async () => {
    // A real upload of bob's, which only bob may attach.
    const session = await apiCall<UploadSession>(
      service.origin,
      bob,
      'POST',
      `/channels/${general.id}/messages/attachments/upload-session`,
      { fileName: 'bob.png', contentType: 'image/png', size: pngImage(2, 2).length },
    );
    const form = new FormData();
    for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
    form.append(
      'file',
      new Blob([new Uint8Array(pngImage(2, 2))], { type: 'image/png' }),
      'bob.png',
    );
    const uploaded = await fetch(new URL(session.uploadUrl, service.origin), {
      method: 'POST',
      body: form,
    });
    assert.ok(uploaded.ok, `the upload answered ${uploaded.status}`);
    // An upload form that ada asked for but never used.
    const unused = await apiCall<UploadSession>(
      service.origin,
      ada,
      'POST',
      `/channels/${general.id}/messages/attachments/upload-session`,
      { fileName: 'never.png', contentType: 'image/png', size: 10 },
    );

    const cases: {
      name: string;
      path: string;
      body: unknown;
      status: number;
      code: string;
      metadata?: Record<string, unknown>;
    }[] = [
      {
        name: 'content over 4000 characters',
        path: `/channels/${general.id}/messages`,
        body: { content: 'x'.repeat(4001) },
        status: 400,
        code: 'messages.content_invalid',
        metadata: { reason: 'too_long', maxLength: 4000 },
      },
      {
        name: 'an attachment key that was never handed out',
        path: `/channels/${general.id}/messages`,
        body: { content: 'files', attachments: [{ objectKey: 'attachments/none', fileName: 'a' }] },
        status: 400,
        code: 'messages.attachment_upload_invalid',
      },
      {
        name: 'an upload form that was never used',
        path: `/channels/${general.id}/messages`,
        body: { content: '', attachments: [{ objectKey: unused.objectKey, fileName: 'n.png' }] },
        status: 400,
        code: 'messages.attachment_upload_invalid',
      },
      {
        name: "someone else's upload",
        path: `/channels/${general.id}/messages`,
        body: { content: 'mine?', attachments: [{ objectKey: session.objectKey, fileName: 'x' }] },
        status: 400,
        code: 'messages.attachment_upload_invalid',
      },
      {
        name: 'a reply to a message of another channel',
        path: `/channels/${general.id}/messages`,
        body: { content: 'wrong place', replyToMessageId: historyIds[0] },
        status: 400,
        code: 'messages.reply_target_not_found',
      },
      {
        name: 'a link preview of a private address',
        path: '/link-previews/resolve',
        body: { url: 'http://127.0.0.1:1/' },
        status: 422,
        code: 'messages.link_preview_forbidden',
      },
    ];
    const before = await apiCall<MessagePage>(
      service.origin,
      ada,
      'GET',
      `/channels/${general.id}/messages`,
    );
    for (const entry of cases) {
      const answer = await rawCall(service.origin, ada, 'POST', entry.path, entry.body);
      assert.equal(answer.status, entry.status, entry.name);
      assert.equal(answer.body.code, entry.code, entry.name);
      if (entry.metadata) {
        for (const [key, value] of Object.entries(entry.metadata)) {
          assert.equal(answer.body.metadata?.[key], value, `${entry.name}: ${key}`);
        }
      }
    }
    const afterRefusals = await apiCall<MessagePage>(
      service.origin,
      ada,
      'GET',
      `/channels/${general.id}/messages`,
    );
    assert.deepEqual(
      afterRefusals.messages.map((message) => message.id),
      before.messages.map((message) => message.id),
      'nothing refused was stored',
    );

    // The limits are exact, and bob's upload is still his to send.
    const longest = await rawCall(service.origin, ada, 'POST', `/channels/${general.id}/messages`, {
      content: 'y'.repeat(4000),
    });
    assert.equal(longest.status, 201);
    const own = await rawCall(service.origin, bob, 'POST', `/channels/${general.id}/messages`, {
      content: '',
      attachments: [{ objectKey: session.objectKey, fileName: 'bob.png' }],
    });
    assert.equal(own.status, 201);
  });
});
