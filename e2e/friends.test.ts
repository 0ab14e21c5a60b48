// Two people become friends through the social panel against the real
// service, each in their own browser: one finds the other and asks, the other
// sees the request arrive live and accepts, and a block later ends the
// friendship on both sides.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import { apiCall, registerAccount, signedInPage, type Grant } from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';

/** Opens the social workspace from the server rail. */
async function openSocial(page: Page): Promise<void> {
  await page.locator('.server-rail-home').click();
  await page.locator('.social-panel').waitFor();
}

/** Types a search from scratch and returns the result card of `userId`. */
async function searchFor(page: Page, text: string, userId: string) {
  const input = page.getByRole('searchbox', { name: 'Search friends' });
  await input.fill('');
  await page.getByText('Type at least 2 characters to start searching.').waitFor();
  await input.fill(text);
  const card = page.locator(`.social-search-result[data-user-id="${userId}"]`);
  await card.waitFor();
  return card;
}

async function toastShown(page: Page, kind: string, text: string): Promise<void> {
  await page.locator(`.toast-card.is-${kind}`, { hasText: text }).waitFor();
}

describe('friends through the social panel', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let adaPage: Page;
  let bobPage: Page;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adafriend');
    bob = await registerAccount(service.origin, 'bobfriend');
    adaPage = await signedInPage(browser, service.origin, ada);
    bobPage = await signedInPage(browser, service.origin, bob);
    await openSocial(adaPage);
    await openSocial(bobPage);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('a request found by search is accepted live and both become friends', async () => {
    const card = await searchFor(adaPage, 'bobfr', bob.user.id);
    assert.equal(await card.locator('.social-card-handle').textContent(), '@bobfriend');
    await card.getByRole('button', { name: 'Send request' }).click();
    await toastShown(adaPage, 'success', 'Friend request sent');
    // The search ran again: the same card now offers to withdraw.
    await card.getByRole('button', { name: 'Withdraw' }).waitFor();
    const outgoing = adaPage.locator(
      `.social-request-card.is-outgoing[data-user-id="${bob.user.id}"]`,
    );
    await outgoing.getByText('Pending').waitFor();
    await adaPage.getByText('1 sent requests').waitFor();

    // Bob did nothing: the request reaches his panel through the hub.
    const incoming = bobPage.locator(
      `.social-request-card.is-incoming[data-user-id="${ada.user.id}"]`,
    );
    await incoming.waitFor({ timeout: 10000 });
    await bobPage.getByText('1 pending requests').waitFor();
    await incoming.getByRole('button', { name: 'Accept' }).click();
    await toastShown(bobPage, 'success', 'Friend request accepted');
    await incoming.waitFor({ state: 'detached' });
    // Accepting puts the new friend in focus.
    const selected = bobPage.locator(`.social-selected[data-user-id="${ada.user.id}"]`);
    await selected.getByRole('button', { name: 'Remove friend' }).waitFor();
    await selected
      .getByText('You do not currently have a shared server with this friend.')
      .waitFor();

    // Ada's pending request goes away on its own; a new search shows the friend.
    await outgoing.waitFor({ state: 'detached', timeout: 10000 });
    const again = await searchFor(adaPage, 'bobfr', bob.user.id);
    await again.getByRole('button', { name: 'Start message' }).click();
    const adaSelected = adaPage.locator(`.social-selected[data-user-id="${bob.user.id}"]`);
    await adaSelected.getByRole('button', { name: 'Remove friend' }).waitFor();

    const overview = await apiCall<{ friends: { userId: string }[] }>(
      service.origin,
      bob,
      'GET',
      '/friends',
    );
    assert.deepEqual(
      overview.friends.map((friend) => friend.userId),
      [ada.user.id],
    );
  });

  test('removing a friend ends it on the other side too, and a new request restores it', async () => {
    const adaSelected = adaPage.locator(`.social-selected[data-user-id="${bob.user.id}"]`);
    const bobSelected = bobPage.locator(`.social-selected[data-user-id="${ada.user.id}"]`);
    await bobSelected.getByRole('button', { name: 'Remove friend' }).click();
    await toastShown(bobPage, 'info', 'Friend removed');
    for (const section of [bobSelected, adaSelected]) {
      await section.getByText('You do not currently share a server with this user.').waitFor({
        timeout: 10000,
      });
    }

    // Asked and accepted again from outside: both panels follow through the hub.
    const sent = await apiCall<{ friendshipId: string }>(
      service.origin,
      ada,
      'POST',
      '/friends/requests',
      { targetUserId: bob.user.id },
    );
    await bobPage
      .locator(`.social-request-card.is-incoming[data-friendship-id="${sent.friendshipId}"]`)
      .waitFor({ timeout: 10000 });
    await apiCall(service.origin, bob, 'POST', `/friends/requests/${sent.friendshipId}/accept`);
    for (const section of [adaSelected, bobSelected]) {
      await section.getByRole('button', { name: 'Remove friend' }).waitFor({ timeout: 10000 });
    }
  });

  test('a block ends the friendship for both', async () => {
    const adaSelected = adaPage.locator(`.social-selected[data-user-id="${bob.user.id}"]`);
    const bobSelected = bobPage.locator(`.social-selected[data-user-id="${ada.user.id}"]`);
    await adaSelected.getByRole('button', { name: 'Remove friend' }).waitFor();
    await bobSelected.getByRole('button', { name: 'Remove friend' }).waitFor();

    // The block comes from Ada's account; both panels learn of it from the hub.
    await apiCall(service.origin, ada, 'POST', '/friends/blocks', { targetUserId: bob.user.id });

    for (const section of [adaSelected, bobSelected]) {
      await section.getByText('You do not currently share a server with this user.').waitFor({
        timeout: 10000,
      });
      assert.equal(await section.getByRole('button', { name: 'Remove friend' }).count(), 0);
    }
    const blocked = await searchFor(adaPage, 'bobfr', bob.user.id);
    await blocked.getByText('Blocked').waitFor();
    assert.equal(await blocked.getByRole('button').count(), 0);

    const input = bobPage.getByRole('searchbox', { name: 'Search friends' });
    await input.fill('adafr');
    await bobPage.getByText('No users matched this search.').waitFor();
  });
});
