// Accounts through the real sign-in page against the real service:
// registration with the agreements, sign-in by e-mail, wrong passwords,
// a session that survives a reload, and the handoff code of the start address.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import { englishContext, registerAccount, TEST_PASSWORD } from './support/accounts';
import { launchBrowser } from './support/browser';
import { serviceBinary, startService, type RunningService } from './support/service';

const run = promisify(execFile);

describe('accounts in a browser', () => {
  let service: RunningService;
  let browser: Browser;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  async function signInPage(): Promise<Page> {
    const page = await (await englishContext(browser)).newPage();
    await page.goto(`${service.origin}/`);
    await page.waitForSelector('.auth-layout');
    return page;
  }

  async function openRegistration(page: Page): Promise<void> {
    await page.click('.auth-switch .text-link-button');
    await page.waitForSelector('#auth-username');
    await page.waitForSelector('.auth-legal-item input[type=checkbox]');
  }

  async function fillRegistration(page: Page, username: string): Promise<void> {
    await page.fill('#auth-username', username);
    await page.fill('#auth-display-name', `${username} display`);
    await page.fill('#auth-email', `${username}@example.test`);
    await page.fill('#auth-password', TEST_PASSWORD);
  }

  async function formError(page: Page): Promise<string> {
    return (await page.locator('.auth-form .field-error').textContent()) ?? '';
  }

  test('registration loads the agreements, needs every one ticked, and lands in the application', async () => {
    const page = await signInPage();
    await openRegistration(page);
    const boxes = page.locator('.auth-legal-item input[type=checkbox]');
    assert.ok((await boxes.count()) >= 2, 'at least two agreements are offered');
    const titles = await page.locator('.auth-legal-item label').allTextContents();
    assert.ok(titles.every((title) => title.trim().length > 0));

    // The reader shows a document's sections.
    await page.locator('.auth-legal-item .ghost-button-inline').first().click();
    await page.waitForSelector('.auth-legal-modal');
    assert.ok((await page.locator('.auth-legal-sections').textContent())!.trim().length > 0);
    await page.locator('.auth-legal-modal .ghost-button-inline').click();

    await fillRegistration(page, 'registrant');
    await boxes.first().check();
    await page.click('.auth-form .primary-button');
    assert.equal(
      await formError(page),
      'You must accept every current agreement to complete registration.',
    );
    assert.equal(await page.locator('.auth-layout').count(), 1, 'still on the sign-in page');

    for (const box of await boxes.all()) await box.check();
    await page.click('.auth-form .primary-button');
    await page.waitForSelector('.server-rail');
    assert.equal(await page.locator('.auth-layout').count(), 0);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('user') ?? 'null'));
    assert.equal(stored.username, 'registrant');

    // A reload keeps the session: the application comes back without the sign-in page.
    await page.reload();
    await page.waitForSelector('.server-rail');
    assert.equal(await page.locator('.auth-layout').count(), 0);
    await page.context().close();
  });

  test('the service itself refuses a registration without the agreements', async () => {
    const response = await fetch(`${service.origin}/api/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        username: 'noagreements',
        email: 'noagreements@example.test',
        password: TEST_PASSWORD,
        acceptedLegalDocuments: [],
      }),
    });
    assert.equal(response.status, 400);
    assert.equal(
      ((await response.json()) as { code: string }).code,
      'auth.legal_documents_required',
    );
  });

  test('a wrong password is refused with its text; the e-mail and the right password sign in', async () => {
    await registerAccount(service.origin, 'byemail');
    const page = await signInPage();
    await page.fill('#auth-identifier', 'byemail@example.test');
    await page.fill('#auth-password', 'not the password');
    await page.click('.auth-form .primary-button');
    await page.waitForSelector('.auth-form .field-error');
    assert.equal(await formError(page), 'The username or password is incorrect.');

    await page.fill('#auth-password', TEST_PASSWORD);
    await page.click('.auth-form .primary-button');
    await page.waitForSelector('.server-rail');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('user') ?? 'null'));
    assert.equal(stored.username, 'byemail');
    await page.context().close();
  });

  test('a handoff code in the start address signs in and leaves the address bar', async () => {
    await registerAccount(service.origin, 'handedoff');
    const { stdout } = await run(serviceBinary(), [
      '--data-dir',
      service.dataDir,
      '--mint-handoff',
      'handedoff',
    ]);
    const code = stdout.trim();
    assert.match(code, /^\S{16,}$/);

    const page = await (await englishContext(browser)).newPage();
    await page.goto(`${service.origin}/?code=${encodeURIComponent(code)}`);
    await page.waitForSelector('.server-rail');
    assert.equal(new URL(page.url()).search, '', 'the code is gone from the address');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('user') ?? 'null'));
    assert.equal(stored.username, 'handedoff');

    // The code is single-use.
    const again = await fetch(`${service.origin}/api/auth/handoff/exchange`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code }),
    });
    assert.equal(again.status, 400);
    await page.context().close();
  });
});
