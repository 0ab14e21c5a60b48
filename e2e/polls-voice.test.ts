// Polls and voice messages between two people in one server text channel,
// against the real service: a poll made in the composer is voted on by the
// other side with the tallies following live, a closed poll refuses votes,
// and a voice message recorded from a (fake) microphone plays for the other.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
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

/** Two seconds of a 440 Hz tone, 48 kHz mono 16-bit PCM. */
function toneWav(): Buffer {
  const rate = 48000;
  const samples = rate * 2;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i += 1) {
    data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 12000), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

interface PollMessage {
  id: string;
  poll: { options: { id: string; label: string }[] };
}

const pollBlock = (page: Page, question: string) =>
  page.locator('.poll', { has: page.locator('.poll-question', { hasText: question }) });

describe('polls and voice messages between two people', () => {
  let service: RunningService;
  let browser: Browser;
  let workDir: string;
  let ada: Grant;
  let bob: Grant;
  let channel: ChannelRecord;
  let adaPage: Page;
  let bobPage: Page;

  const vote = (grant: Grant, messageId: string, optionId: string) =>
    apiCall(
      service.origin,
      grant,
      'POST',
      `/channels/${channel.id}/messages/${messageId}/poll/votes`,
      {
        optionId,
      },
    );

  async function openChannel(page: Page) {
    await page.locator(`.channel-row[data-channel-id="${channel.id}"]`).click();
    await page.waitForSelector('.composer-input');
  }

  before(async () => {
    workDir = mkdtempSync(path.join(tmpdir(), 'murvane-voice-'));
    const wav = path.join(workDir, 'tone.wav');
    writeFileSync(wav, toneWav());
    service = await startService();
    browser = await launchBrowser([
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${wav}`,
      '--autoplay-policy=no-user-gesture-required',
    ]);
    ada = await registerAccount(service.origin, 'adapoll');
    bob = await registerAccount(service.origin, 'bobpoll');
    ({ general: channel } = await sharedServer(service.origin, ada, [bob], 'Poll Room'));
    adaPage = await signedInPage(browser, service.origin, ada);
    bobPage = await signedInPage(browser, service.origin, bob);
    for (const page of [adaPage, bobPage]) await openChannel(page);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
    if (workDir) rmSync(workDir, { recursive: true, force: true });
  });

  test('a poll made in the composer is voted on by the other side, tallies live on both', async () => {
    await adaPage.getByRole('button', { name: 'Add to message' }).click();
    await adaPage.getByRole('menuitem', { name: 'Create poll' }).click();
    const dialog = adaPage.getByRole('dialog', { name: 'Create a new poll' });
    await dialog.getByPlaceholder('What should we play tonight?').fill('Board game tonight?');
    await dialog.getByPlaceholder('Option 1').fill('Chess');
    await dialog.getByPlaceholder('Option 2').fill('Go');
    await dialog.getByRole('button', { name: 'Send poll' }).click();
    await dialog.waitFor({ state: 'detached' });

    const bobPoll = pollBlock(bobPage, 'Board game tonight?');
    await bobPoll.waitFor({ timeout: 10000 });
    // A day's deadline by default.
    assert.match(
      (await bobPoll.locator('.poll-status').textContent()) ?? '',
      /^Single choice · Closes: \S/,
    );
    assert.equal(await bobPoll.locator('.poll-footer').textContent(), '0 voters');

    await bobPoll.getByRole('button', { name: /Chess/ }).click();
    const adaPoll = pollBlock(adaPage, 'Board game tonight?');
    const adaChess = adaPoll.getByRole('button', { name: /Chess/ });
    await adaChess.filter({ hasText: '1 · 100%' }).waitFor({ timeout: 10000 });
    assert.equal(await adaPoll.locator('.poll-footer').textContent(), '1 voters');
    // Only the voter sees the option as chosen.
    assert.equal(await adaChess.getAttribute('aria-pressed'), 'false');
    const bobChess = bobPoll.getByRole('button', { name: /Chess/ });
    await bobPage.waitForFunction(
      () =>
        document.querySelector('.poll-option.is-selected')?.getAttribute('aria-pressed') === 'true',
    );
    assert.match((await bobChess.getAttribute('class')) ?? '', /is-selected/);

    // Single choice: Ada's vote for Go splits the count; Bob then moves his vote to Go.
    await adaPoll.getByRole('button', { name: /Go/ }).click();
    await bobPoll.getByRole('button', { name: /Go/ }).filter({ hasText: '1 · 50%' }).waitFor();
    assert.match((await bobChess.textContent()) ?? '', /1 · 50%/);
    assert.equal(await bobPoll.locator('.poll-footer').textContent(), '2 voters');
    await bobPoll.getByRole('button', { name: /Go/ }).click();
    await adaPoll.getByRole('button', { name: /Go/ }).filter({ hasText: '2 · 100%' }).waitFor();
    assert.match((await adaChess.textContent()) ?? '', /0 · 0%/);
    // An open poll marks no leader.
    assert.equal(await adaPoll.locator('.is-leading').count(), 0);
  });

  test('a closed poll refuses a vote and then shows as closed with its leader', async () => {
    const sent = await apiCall<PollMessage>(
      service.origin,
      ada,
      'POST',
      `/channels/${channel.id}/messages`,
      {
        content: '',
        attachments: [],
        poll: { question: 'Lunch spot?', options: ['Deli', 'Cafe'], durationHours: 1 },
      },
    );
    const [deli] = sent.poll.options;
    await vote(ada, sent.id, deli.id);
    const bobPoll = pollBlock(bobPage, 'Lunch spot?');
    await bobPoll.getByRole('button', { name: /Deli/ }).filter({ hasText: '1 · 100%' }).waitFor({
      timeout: 10000,
    });

    // The service offers no shorter deadline than an hour: move this one's into the past.
    execFileSync('sqlite3', [
      path.join(service.dataDir, 'murvane.db'),
      `UPDATE message_polls SET closes_at = '2020-01-01T00:00:00.000Z' WHERE message_id = '${sent.id}';`,
    ]);

    // Bob's page still shows it open; the service refuses his vote and he is told why.
    await bobPoll.getByRole('button', { name: /Cafe/ }).click();
    await bobPage.locator('.toast-card.is-error', { hasText: 'This poll is closed.' }).waitFor();
    await assert.rejects(vote(bob, sent.id, deli.id), /409.*messages\.poll_closed/);

    await bobPage.reload();
    await openChannel(bobPage);
    const reloaded = pollBlock(bobPage, 'Lunch spot?');
    await reloaded.waitFor({ timeout: 10000 });
    assert.equal(await reloaded.locator('.poll-status').textContent(), 'Single choice · Closed');
    const leaders = await reloaded.locator('.poll-option.is-leading').allTextContents();
    assert.deepEqual(leaders, ['Deli1 · 100%']);
    for (const option of await reloaded.locator('.poll-option').all()) {
      assert.equal(await option.isDisabled(), true);
    }
  });

  test('a voice message recorded from the microphone plays inline for the other side', async () => {
    await adaPage.getByRole('button', { name: 'Record voice message' }).click();
    const timer = adaPage.getByRole('timer');
    await timer.filter({ hasText: '0:01' }).waitFor({ timeout: 10000 });
    await adaPage.getByRole('button', { name: 'Stop recording' }).click();
    const queued = adaPage.getByRole('list', { name: 'Attachments' });
    const queuedName = (await queued.textContent()) ?? '';
    assert.match(queuedName, /voice-\d+\.webm/);
    const fileName = /voice-\d+\.webm/.exec(queuedName)![0];
    await adaPage.getByRole('button', { name: 'Send message' }).click();

    const audio = bobPage.locator(`.message-attachment.is-audio audio[aria-label="${fileName}"]`);
    await audio.waitFor({ timeout: 15000 });
    // Chromium read the file as audio it can play.
    await bobPage.waitForFunction(
      (name) => {
        const element = document.querySelector<HTMLAudioElement>(`audio[aria-label="${name}"]`);
        return !!element && element.readyState >= 1 && element.duration > 0.5;
      },
      fileName,
      { timeout: 10000 },
    );
    const played = await audio.evaluate(async (element: HTMLAudioElement) => {
      element.muted = true;
      await element.play();
      return element.error === null;
    });
    assert.equal(played, true);

    const source = await audio.getAttribute('src');
    assert.ok(source);
    const response = await bobPage.request.get(new URL(source, service.origin).toString());
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['content-type'], 'audio/webm');
    const body = await response.body();
    assert.ok(body.length > 1000, `the recording holds ${body.length} bytes`);
    // A WebM file starts with the EBML magic number.
    assert.equal(body.subarray(0, 4).toString('hex'), '1a45dfa3');
  });
});
