// One person loses the network while another carries on in the channel: once
// the hub connection is back, by its own retries or by the banner's Reconnect
// button, the page shows everything that happened meanwhile, in order and
// each message once, without being reloaded.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import {
  apiCall,
  registerAccount,
  sharedServer,
  type ChannelRecord,
  type Grant,
  type ServerRecord,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import {
  goOffline,
  goOnline,
  markDocument,
  postMessage,
  sameDocument,
  shownMessages,
  signedInCuttablePage,
} from './support/outage';
import { startService, type RunningService } from './support/service';

const WAIT = { timeout: 15000 };

/** True when `shown` appears in `history` as one unbroken run. */
function isContiguousRun(shown: string[], history: string[]): boolean {
  const start = history.indexOf(shown[0] ?? '');
  return start >= 0 && shown.every((text, index) => history[start + index] === text);
}

describe('catching up after the hub connection was lost', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let server: ServerRecord;
  let channel: ChannelRecord;
  let bobPage: Page;
  /** Everything posted in the channel, oldest first. */
  const history: string[] = [];

  /** Posters take turns, so a burst stays within each one's sending budget. */
  let posters: Grant[] = [];
  let turn = 0;

  async function post(text: string): Promise<void> {
    const poster = posters[turn % posters.length]!;
    turn += 1;
    await postMessage(service.origin, poster, channel.id, text);
    history.push(text);
  }

  async function waitShown(text: string): Promise<void> {
    await bobPage.locator('.message-row .message-content', { hasText: text }).waitFor(WAIT);
  }

  before(async () => {
    service = await startService({ args: ['--auth-rate-limit', '0'] });
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adacatch');
    bob = await registerAccount(service.origin, 'bobcatch');
    const others: Grant[] = [];
    for (let n = 1; n <= 5; n += 1)
      others.push(await registerAccount(service.origin, `poster${n}`));
    ({ server, general: channel } = await sharedServer(
      service.origin,
      ada,
      [bob, ...others],
      'Catch Up',
    ));
    posters = [ada, ...others];
    await post('before the outage');

    bobPage = await signedInCuttablePage(browser, service.origin, bob);
    await bobPage.locator(`.channel-row[data-channel-id="${channel.id}"]`).click();
    await waitShown('before the outage');
    await bobPage.locator('.floating-banner').waitFor({ state: 'detached', ...WAIT });
    await markDocument(bobPage);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('messages and a rename made while away appear once the retries reconnect', async () => {
    await goOffline(bobPage.context());
    await bobPage.locator('.floating-banner.is-connecting').waitFor(WAIT);

    for (const text of ['missed one', 'missed two', 'missed three']) await post(text);
    await apiCall(service.origin, ada, 'PATCH', `/servers/${server.id}/channels/${channel.id}`, {
      name: 'renamed-while-away',
    });
    // Nothing of it reached the page while it was cut off.
    assert.deepEqual(await shownMessages(bobPage), ['before the outage']);

    await goOnline(bobPage.context());
    // The retries come 0, 1, 3, 5 and 10 s apart.
    await bobPage.locator('.floating-banner').waitFor({ state: 'detached', timeout: 30000 });
    await waitShown('missed three');
    assert.deepEqual(await shownMessages(bobPage), [
      'before the outage',
      'missed one',
      'missed two',
      'missed three',
    ]);
    const row = bobPage.locator(`.channel-row[data-channel-id="${channel.id}"] .channel-row-name`);
    await bobPage.waitForFunction(
      (id) =>
        document.querySelector(`.channel-row[data-channel-id="${id}"] .channel-row-name`)
          ?.textContent === 'renamed-while-away',
      channel.id,
      WAIT,
    );
    assert.equal(await row.textContent(), 'renamed-while-away');
    assert.equal(await bobPage.locator('.chat-panel-name').textContent(), 'renamed-while-away');
    assert.ok(await sameDocument(bobPage), 'the page was not reloaded');

    // The channel's group is joined again: what is posted now arrives live, once.
    await post('after the outage');
    await waitShown('after the outage');
    assert.deepEqual((await shownMessages(bobPage)).slice(-2), [
      'missed three',
      'after the outage',
    ]);
  });

  test('after the retries gave up, Reconnect brings back more than a page of missed messages', async () => {
    await goOffline(bobPage.context());
    // The retries give up after about 19 s.
    const lost = bobPage.locator('.floating-banner.is-disconnected');
    await lost.waitFor({ timeout: 45000 });

    // More than one page (50) is missed: the catch-up must read back until it
    // meets what the page holds instead of leaving a hole.
    for (let n = 1; n <= 60; n += 1) await post(`burst ${n}`);

    await goOnline(bobPage.context());
    await lost.locator('button', { hasText: 'Reconnect' }).click();
    await bobPage.locator('.floating-banner').waitFor({ state: 'detached', ...WAIT });
    await waitShown('burst 60');

    const newest = await shownMessages(bobPage);
    assert.equal(newest.at(-1), 'burst 60');
    assert.ok(isContiguousRun(newest, history), `newest rows out of order: ${newest.join(', ')}`);

    // The oldest rows follow on without a hole.
    await bobPage.locator('.message-list').hover();
    for (let turn = 0; turn < 10; turn += 1) await bobPage.mouse.wheel(0, -4000);
    await waitShown('before the outage');
    const oldest = await shownMessages(bobPage);
    assert.equal(oldest[0], 'before the outage');
    assert.ok(isContiguousRun(oldest, history), `oldest rows out of order: ${oldest.join(', ')}`);
    assert.ok(
      oldest.includes('burst 1'),
      `the first missed message is drawn: ${oldest.join(', ')}`,
    );
    assert.equal(await bobPage.locator('.message-list-load-more').count(), 0);
    assert.ok(await sameDocument(bobPage), 'the page was not reloaded');
  });
});
