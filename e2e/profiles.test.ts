// The profile modal against the real service, in real Chromium: opened from
// the member list, it lists exactly the servers and friends a pair shares, and
// a note typed and closed at once is saved exactly once.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import {
  apiCall,
  registerAccount,
  sharedServer,
  signedInPage,
  type Grant,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';

async function befriend(origin: string, a: Grant, b: Grant): Promise<void> {
  const sent = await apiCall<{ friendshipId: string }>(origin, a, 'POST', '/friends/requests', {
    targetUserId: b.user.id,
  });
  await apiCall(origin, b, 'POST', `/friends/requests/${sent.friendshipId}/accept`);
}

/** Opens the full profile of `userId` from the member list's popout. */
async function openProfile(page: Page, userId: string) {
  await page.locator(`.member-row[data-user-id="${userId}"]`).click();
  await page.getByRole('button', { name: 'Open full profile' }).click();
  const modal = page.locator('.profile-modal');
  await modal.locator('.profile-username').waitFor();
  return modal;
}

describe('the profile modal', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let adaPage: Page;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    const origin = service.origin;
    ada = await registerAccount(origin, 'adaprofile');
    bob = await registerAccount(origin, 'bobprofile');
    const cal = await registerAccount(origin, 'calprofile'); // friend of both
    const dee = await registerAccount(origin, 'deeprofile'); // ada's friend only
    const eve = await registerAccount(origin, 'eveprofile'); // bob's friend only
    await sharedServer(origin, ada, [bob], 'Shared Place');
    await sharedServer(origin, ada, [dee], 'Ada Alone');
    await sharedServer(origin, bob, [eve], 'Bob Alone');
    await befriend(origin, ada, cal);
    await befriend(origin, bob, cal);
    await befriend(origin, ada, dee);
    await befriend(origin, bob, eve);
    adaPage = await signedInPage(browser, origin, ada);
    // Shared Place is ada's first server, selected at start with its members.
    await adaPage.locator(`.member-row[data-user-id="${bob.user.id}"]`).waitFor();
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('mutual servers and friends are the ones both share', async () => {
    const modal = await openProfile(adaPage, bob.user.id);
    assert.equal(await modal.locator('.profile-username').textContent(), '@bobprofile');
    await modal.getByText('Not a friend').waitFor();

    await modal.getByRole('tab', { name: 'Mutual Servers' }).click();
    const servers = modal.locator('.profile-list-item .profile-list-name');
    await servers.first().waitFor();
    assert.deepEqual(await servers.allTextContents(), ['Shared Place']);

    await modal.getByRole('tab', { name: 'Mutual Friends' }).click();
    await modal.getByText('@calprofile').waitFor();
    assert.deepEqual(
      await modal.locator('.profile-list-item .profile-list-name').allTextContents(),
      ['calprofile'],
    );
    await modal.getByRole('button', { name: 'Close profile' }).click();
    await modal.waitFor({ state: 'detached' });
  });

  test('a note typed and closed at once is saved exactly once', async () => {
    const saves: string[] = [];
    const onRequest = (request: { method(): string; url(): string; postData(): string | null }) => {
      if (request.method() === 'PUT' && request.url().endsWith(`/users/${bob.user.id}/note`)) {
        saves.push(request.postData() ?? '');
      }
    };
    adaPage.on('request', onRequest);
    const modal = await openProfile(adaPage, bob.user.id);
    const note = modal.getByRole('textbox', { name: 'Note' });
    await note.waitFor();
    await modal.getByPlaceholder('Add a private note for yourself').waitFor();
    await note.fill('  met at the meetup ');
    await modal.getByRole('button', { name: 'Close profile' }).click();
    // The modal closes only once the save has answered.
    await modal.waitFor({ state: 'detached' });
    const stored = await apiCall<{ content: string | null }>(
      service.origin,
      ada,
      'GET',
      `/users/${bob.user.id}/note`,
    );
    assert.equal(stored.content, 'met at the meetup');
    assert.equal(saves.length, 1);
    assert.deepEqual(JSON.parse(saves[0]), { content: 'met at the meetup' });

    // Reopened, the note is there; closing again without a change sends nothing.
    const again = await openProfile(adaPage, bob.user.id);
    await again.getByRole('textbox', { name: 'Note' }).and(adaPage.locator(':enabled')).waitFor();
    assert.equal(
      await again.getByRole('textbox', { name: 'Note' }).inputValue(),
      'met at the meetup',
    );
    await adaPage.keyboard.press('Escape');
    await again.waitFor({ state: 'detached' });
    assert.equal(saves.length, 1);
    adaPage.off('request', onRequest);
  });

  test('a note over 512 characters is refused with its code and the old note kept', async () => {
    const response = await fetch(`${service.origin}/api/users/${bob.user.id}/note`, {
      method: 'PUT',
      headers: { Authorization: `Bearer ${ada.accessToken}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ content: 'x'.repeat(513) }),
    });
    assert.equal(response.status, 400);
    assert.equal(((await response.json()) as { code: string }).code, 'common.validation_failed');
    const stored = await apiCall<{ content: string | null }>(
      service.origin,
      ada,
      'GET',
      `/users/${bob.user.id}/note`,
    );
    assert.equal(stored.content, 'met at the meetup');
  });
});
