// Message search in the channel header against the real service: the query
// language finds exactly the messages it should, the author filter narrows
// like `from:`, members without the rights find nothing, results page without
// repeats, and choosing an old result opens the timeline around it.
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
import { pngImage, postImageMessage } from './support/images';
import { startService, type RunningService } from './support/service';

const WAIT = 15000;
/** More than two pages of history, so the oldest entries are not loaded when the channel opens. */
const HISTORY_ENTRIES = 130;
/** Each seeder stays within the burst of messages one user may send at once. */
const ENTRIES_PER_SEEDER = 10;

const DAY_MS = 24 * 60 * 60 * 1000;
/** A UTC calendar day, `days` from today, as the query language writes it. */
function day(days: number): string {
  return new Date(Date.now() + days * DAY_MS).toISOString().slice(0, 10);
}

interface MessageRecord {
  id: string;
}

function channelRow(page: Page, channelId: string) {
  return page.locator(`.channel-row[data-channel-id="${channelId}"]`);
}

async function openChannel(page: Page, channel: ChannelRecord): Promise<void> {
  await channelRow(page, channel.id).click({ timeout: WAIT });
  await page.locator('.chat-panel-name', { hasText: channel.name }).waitFor({ timeout: WAIT });
  await page.waitForSelector('.composer-input', { timeout: WAIT });
}

/** Waits until the panel shows an answer: results, no match, or a failure. */
async function settledPanel(page: Page): Promise<void> {
  await page.waitForFunction(
    () => {
      const body = document.querySelector('.search-panel-body');
      if (!body) return false;
      return Boolean(
        body.querySelector('.search-results, [role="alert"]') ||
        body.textContent?.includes('No messages matched this query.'),
      );
    },
    undefined,
    { timeout: WAIT },
  );
}

/** The ids of the results the panel lists, top to bottom. */
function listedIds(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>('.search-result')).map(
      (button) => button.dataset.resultId ?? '',
    ),
  );
}

/**
 * Types `query` into an emptied header field and returns the ids found. The
 * field is emptied first so that no earlier answer can be read as this one's.
 */
async function search(page: Page, query: string): Promise<string[]> {
  const field = page.locator('.search-field-input');
  await field.fill('');
  await field.fill(query);
  await settledPanel(page);
  return listedIds(page);
}

describe('message search in a channel', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let carl: Grant;
  let dana: Grant;
  let server: ServerRecord;
  let findings: ChannelRecord;
  let history: ChannelRecord;
  const sent: Record<string, string> = {};
  const historyIds: string[] = [];

  const post = async (who: Grant, channel: ChannelRecord, content: string) =>
    (
      await apiCall<MessageRecord>(
        service.origin,
        who,
        'POST',
        `/channels/${channel.id}/messages`,
        { content },
      )
    ).id;

  const setRules = (channel: ChannelRecord, rules: unknown[]) =>
    apiCall(
      service.origin,
      ada,
      'PUT',
      `/servers/${server.id}/channels/${channel.id}/permissions`,
      { overrides: rules },
    );

  before(async () => {
    service = await startService({ args: ['--auth-rate-limit', '0'] });
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adafind');
    bob = await registerAccount(service.origin, 'bobfind');
    carl = await registerAccount(service.origin, 'carlfind');
    dana = await registerAccount(service.origin, 'danafind');
    const seeders: Grant[] = [];
    for (let index = 0; index < HISTORY_ENTRIES / ENTRIES_PER_SEEDER; index += 1) {
      seeders.push(await registerAccount(service.origin, `seedfind${index}`));
    }
    ({ server } = await sharedServer(
      service.origin,
      ada,
      [bob, carl, dana, ...seeders],
      'Search Room',
    ));
    const createChannel = (name: string) =>
      apiCall<ChannelRecord>(service.origin, ada, 'POST', `/servers/${server.id}/channels`, {
        name,
        type: 'text',
      });
    findings = await createChannel('findings');
    history = await createChannel('history');

    sent.quarterly = await post(ada, findings, 'the quarterly report is ready');
    sent.link = await post(bob, findings, 'report draft lives at https://example.test/draft');
    sent.lunch = await post(bob, findings, 'lunch plans anyone');
    sent.photo = await postImageMessage(
      service.origin,
      ada,
      findings.id,
      'whiteboard.png',
      pngImage(4, 3),
      'whiteboard photo',
    );
    sent.another = await post(bob, findings, 'another report from bob');
    sent.ping = await post(ada, findings, `ping <@${bob.user.id}> when the draft is final`);

    for (let entry = 1; entry <= HISTORY_ENTRIES; entry += 1) {
      const author = seeders[Math.floor((entry - 1) / ENTRIES_PER_SEEDER)]!;
      historyIds.push(await post(author, history, `entry ${String(entry).padStart(3, '0')}`));
    }

    // Carl may see the findings but not read their history; Dana may not see them.
    await setRules(findings, [
      {
        targetType: 'Member',
        targetUserId: carl.user.id,
        allowPermissions: [],
        denyPermissions: ['ReadMessageHistory'],
      },
      {
        targetType: 'Member',
        targetUserId: dana.user.id,
        allowPermissions: [],
        denyPermissions: ['ViewChannel'],
      },
    ]);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('the query language and the author filter find exactly the expected messages', async () => {
    const page = await signedInPage(browser, service.origin, ada);
    await openChannel(page, findings);

    // Two characters ask for more and show no results.
    await page.locator('.search-field-input').fill('re');
    await page.locator('.search-panel-count', { hasText: 'Type at least 3 characters.' }).waitFor();
    assert.deepEqual(await listedIds(page), []);

    const cases: [string, string[]][] = [
      ['report', [sent.another!, sent.link!, sent.quarterly!]],
      ['REPORT quarterly', [sent.quarterly!]],
      ['from:bobfind report', [sent.another!, sent.link!]],
      ['from:adafind report', [sent.quarterly!]],
      ['has:link', [sent.link!]],
      ['has:image', [sent.photo!]],
      ['mentions:bobfind', [sent.ping!]],
      ['draft', [sent.ping!, sent.link!]],
      [`before:${day(1)} lunch`, [sent.lunch!]],
      [`before:${day(0)} lunch`, []],
      [`after:${day(-1)} lunch`, [sent.lunch!]],
      [`after:${day(0)} lunch`, []],
      ['reports', []],
    ];
    for (const [query, expected] of cases) {
      assert.deepEqual(await search(page, query), expected, query);
    }
    await page
      .locator('.search-panel-body', { hasText: 'No messages matched this query.' })
      .waitFor();

    // Results show who wrote them, and the count line counts them.
    await search(page, 'report');
    await page.locator('.search-panel-count', { hasText: '3 results' }).waitFor();
    const first = page.locator(`.search-result[data-result-id="${sent.another}"]`);
    assert.equal(await first.locator('.search-result-author').textContent(), 'bobfind');
    assert.equal(
      await first.locator('.search-result-excerpt').textContent(),
      'another report from bob',
    );

    // The author filter narrows as `from:` does; with a short text it waits.
    const filter = page.getByLabel('Author filter');
    const names = await filter.locator('option').allTextContents();
    assert.deepEqual(names.slice(0, 4), ['All users', 'adafind', 'bobfind', 'carlfind']);
    await filter.selectOption(bob.user.id);
    await settledPanel(page);
    assert.deepEqual(await listedIds(page), [sent.another, sent.link]);
    await page.locator('.search-field-input').fill('');
    await page.locator('.search-panel-count', { hasText: 'Type at least 3 characters.' }).waitFor();
    assert.deepEqual(await search(page, 'lunch'), [sent.lunch]);
    assert.deepEqual(await search(page, 'quarterly'), []);

    // Clearing the field also drops the filter, which closes the panel.
    await page.getByLabel('Clear search').click();
    await page.locator('.search-panel').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.search-field-input').inputValue(), '');
    await page.locator('.search-field-input').fill('report');
    await settledPanel(page);
    assert.equal(await filter.inputValue(), '');
    assert.equal((await listedIds(page)).length, 3);

    // Another channel starts without a search, and so does coming back.
    await filter.selectOption(bob.user.id);
    await openChannel(page, history);
    assert.equal(await page.locator('.search-panel').count(), 0);
    assert.equal(await page.locator('.search-field-input').inputValue(), '');
    await openChannel(page, findings);
    assert.equal(await page.locator('.search-panel').count(), 0);
    await page.context().close();
  });

  test('a member who may not read the history finds nothing', async () => {
    const page = await signedInPage(browser, service.origin, carl);
    await openChannel(page, findings);
    assert.deepEqual(await search(page, 'report'), []);
    const alert = page.locator('.search-panel-body [role="alert"]');
    assert.match((await alert.textContent()) ?? '', /^Search could not be opened/);
    await page.context().close();
  });

  test('a member who may not see the channel finds nothing', async () => {
    const page = await signedInPage(browser, service.origin, dana);
    await channelRow(page, history.id).waitFor({ timeout: WAIT });
    assert.equal(await channelRow(page, findings.id).count(), 0);
    // Nor can the search be reached past the client.
    const response = await fetch(
      `${service.origin}/api/channels/${findings.id}/messages/search?q=report`,
      { headers: { Authorization: `Bearer ${dana.accessToken}` } },
    );
    assert.equal(response.status, 404);
    assert.equal(((await response.json()) as { code?: string }).code, 'servers.channel_not_found');
    await page.context().close();
  });

  test('results page without repeats, and an old one opens the timeline around it', async () => {
    const page = await signedInPage(browser, service.origin, bob);
    await openChannel(page, history);
    await page
      .locator('.message-content', { hasText: `entry ${HISTORY_ENTRIES}` })
      .waitFor({ timeout: WAIT });

    await search(page, 'entry');
    const more = page.locator('.search-panel-more');
    let pages = 1;
    while ((await more.count()) > 0) {
      const before = (await listedIds(page)).length;
      await more.click();
      await page.waitForFunction(
        (count) => document.querySelectorAll('.search-result').length > count,
        before,
        { timeout: WAIT },
      );
      pages += 1;
    }
    const listed = await listedIds(page);
    assert.ok(pages > 2, `the history came in ${pages} pages`);
    assert.equal(new Set(listed).size, listed.length, 'no result is listed twice');
    assert.deepEqual(listed, [...historyIds].reverse());
    await page.locator('.search-panel-count', { hasText: `${HISTORY_ENTRIES} results` }).waitFor();

    // Entry 3 is far older than the page the channel opened with.
    const target = historyIds[2]!;
    assert.equal(await page.locator(`.message-row[data-message-id="${target}"]`).count(), 0);
    assert.deepEqual(await search(page, 'entry 003'), [target]);
    await page.locator(`.search-result[data-result-id="${target}"]`).click();
    await page.locator('.search-panel').waitFor({ state: 'detached' });
    const row = page.locator(`.message-row.is-highlighted[data-message-id="${target}"]`);
    await row.waitFor({ timeout: WAIT });
    assert.equal(await row.locator('.message-content').textContent(), 'entry 003');
    await page.context().close();
  });
});
