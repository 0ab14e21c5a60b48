// Direct and group conversations in the social workspace, three people in
// their own browsers against the real service: becoming friends, writing both
// ways live and after a reload, turning the direct conversation into a group,
// a block that stops direct writing, server invites drawn as invite cards,
// and what someone outside a conversation can reach of it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { HubConnectionBuilder, LogLevel, type HubConnection } from '@microsoft/signalr';
import type { Browser, Page } from 'playwright-core';
import { apiCall, registerAccount, signedInPage, type Grant } from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';

interface Summary {
  id: string;
  type: 'direct' | 'group';
  members: { userId: string }[];
}

interface ErrorAnswer {
  status: number;
  code: string | undefined;
}

/** A REST call expected to fail: its status and error code. */
async function refusal(
  origin: string,
  grant: Grant,
  method: string,
  path: string,
  body?: unknown,
): Promise<ErrorAnswer> {
  const response = await fetch(`${origin}/api${path}`, {
    method,
    headers: {
      Authorization: `Bearer ${grant.accessToken}`,
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let code: string | undefined;
  try {
    code = (JSON.parse(text) as { code?: string }).code;
  } catch {
    code = undefined;
  }
  return { status: response.status, code };
}

async function openSocial(page: Page): Promise<void> {
  await page.locator('.server-rail-home').click();
  await page.locator('.conversation-inbox').waitFor();
}

async function toastShown(page: Page, kind: string, text: string): Promise<void> {
  await page.locator(`.toast-card.is-${kind}`, { hasText: text }).first().waitFor();
}

function centre(page: Page) {
  return page.locator('.conversation-center');
}

function inboxItem(page: Page, conversationId: string) {
  return page.locator(`.conversation-inbox-item[data-conversation-id="${conversationId}"]`);
}

async function write(page: Page, text: string): Promise<void> {
  const box = page.locator('.conversation-composer-input');
  await box.fill(text);
  await box.press('Enter');
}

/** The texts of the messages on screen, oldest first. */
async function shownTexts(page: Page): Promise<string[]> {
  return page.locator('.conversation-message-text').allTextContents();
}

async function waitForTexts(page: Page, expected: string[]): Promise<void> {
  const deadline = Date.now() + 10000;
  let seen: string[] = [];
  while (Date.now() < deadline) {
    seen = await shownTexts(page);
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    await page.waitForTimeout(100);
  }
  assert.deepEqual(seen, expected);
}

async function befriend(origin: string, from: Grant, to: Grant): Promise<void> {
  const sent = await apiCall<{ friendshipId: string }>(origin, from, 'POST', '/friends/requests', {
    targetUserId: to.user.id,
  });
  await apiCall(origin, to, 'POST', `/friends/requests/${sent.friendshipId}/accept`);
}

describe('conversations in the social workspace', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let cem: Grant;
  let dan: Grant;
  let eve: Grant;
  let adaPage: Page;
  let bobPage: Page;
  let cemPage: Page;
  let firstDirectId = '';

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'convada');
    bob = await registerAccount(service.origin, 'convbob');
    cem = await registerAccount(service.origin, 'convcem');
    dan = await registerAccount(service.origin, 'convdan');
    eve = await registerAccount(service.origin, 'conveve');
    await befriend(service.origin, ada, cem);
    adaPage = await signedInPage(browser, service.origin, ada);
    bobPage = await signedInPage(browser, service.origin, bob);
    cemPage = await signedInPage(browser, service.origin, cem);
    await Promise.all([openSocial(adaPage), openSocial(bobPage), openSocial(cemPage)]);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('a new friend’s direct conversation carries messages both ways, live and after reload', async () => {
    const search = adaPage.getByRole('searchbox', { name: 'Search friends' });
    await search.fill('convbo');
    const card = adaPage.locator(`.social-search-result[data-user-id="${bob.user.id}"]`);
    await card.getByRole('button', { name: 'Send request' }).click();
    await toastShown(adaPage, 'success', 'Friend request sent');

    const incoming = bobPage.locator(
      `.social-request-card.is-incoming[data-user-id="${ada.user.id}"]`,
    );
    await incoming.getByRole('button', { name: 'Accept' }).click({ timeout: 10000 });
    await toastShown(bobPage, 'success', 'Friend request accepted');
    // Accepting opens the direct line with the new friend, not yet created.
    await centre(bobPage).getByText('New direct message with @convada').waitFor();
    await bobPage.locator('.conversation-inbox-item.is-contact').getByText('convada').waitFor();

    await write(bobPage, 'hello ada');
    await waitForTexts(bobPage, ['hello ada']);
    const bobCentre = centre(bobPage);
    await bobCentre.getByText('Direct message line with @convada').waitFor();
    firstDirectId = (await bobCentre.getAttribute('data-conversation-id')) ?? '';
    assert.match(firstDirectId, /^[0-9a-f-]{36}$/);

    // The conversation reaches Ada's inbox through the hub, with its last message.
    const adaItem = inboxItem(adaPage, firstDirectId);
    await adaItem.getByText('convbob: hello ada').waitFor({ timeout: 10000 });
    await adaItem.click();
    await waitForTexts(adaPage, ['hello ada']);
    await write(adaPage, 'hi bob');
    await waitForTexts(bobPage, ['hello ada', 'hi bob']);
    await waitForTexts(adaPage, ['hello ada', 'hi bob']);
    assert.equal(await adaPage.locator('.conversation-message.is-self').count(), 1);

    await Promise.all([adaPage.reload(), bobPage.reload()]);
    for (const page of [adaPage, bobPage]) {
      await openSocial(page);
      await inboxItem(page, firstDirectId).click();
      await waitForTexts(page, ['hello ada', 'hi bob']);
    }
  });

  test('adding a friend turns the direct conversation into a group that keeps its history', async () => {
    await centre(adaPage).getByRole('button', { name: 'Add people' }).click();
    const picker = adaPage.getByRole('dialog', { name: 'Convert direct chat to a group' });
    // Only friends who are not members yet are offered.
    assert.deepEqual(await picker.locator('.people-picker-row strong').allTextContents(), [
      'convcem',
    ]);
    await picker.getByRole('checkbox', { name: 'convcem' }).check();
    await picker.getByText('1 people selected').waitFor();
    await picker.getByRole('button', { name: 'Create group' }).click();
    await toastShown(adaPage, 'success', 'The direct conversation was converted into a group');
    await picker.waitFor({ state: 'detached' });

    for (const page of [adaPage, bobPage]) {
      const view = centre(page);
      await view.getByText('3 members / group chat').waitFor({ timeout: 10000 });
      assert.equal(await view.getAttribute('data-conversation-id'), firstDirectId);
      await waitForTexts(page, ['hello ada', 'hi bob']);
    }
    // The new member finds the group with the history written before they came.
    const cemItem = inboxItem(cemPage, firstDirectId);
    await cemItem.getByText('Group', { exact: true }).waitFor({ timeout: 10000 });
    await cemItem.click();
    await waitForTexts(cemPage, ['hello ada', 'hi bob']);
    await write(cemPage, 'thanks for adding me');
    for (const page of [adaPage, bobPage, cemPage]) {
      await waitForTexts(page, ['hello ada', 'hi bob', 'thanks for adding me']);
    }
  });

  test('a group made from the social panel is renamed by its owner for everyone', async () => {
    await cemPage
      .locator('.social-new-group')
      .getByRole('button', { name: 'Create group' })
      .click();
    const picker = cemPage.getByRole('dialog', { name: 'Create a new group' });
    assert.deepEqual(await picker.locator('.people-picker-row strong').allTextContents(), [
      'convada',
    ]);
    const submit = picker.getByRole('button', { name: 'Create group' });
    assert.equal(await submit.isDisabled(), true);
    await picker.getByRole('checkbox', { name: 'convada' }).check();
    await picker.getByPlaceholder('Type a group name, or leave it empty').fill('  Trail crew ');
    await submit.click();
    await toastShown(cemPage, 'success', 'Group created');
    const view = centre(cemPage);
    await view.locator('.conversation-center-title', { hasText: 'Trail crew' }).waitFor();
    const groupId = (await view.getAttribute('data-conversation-id')) ?? '';
    await inboxItem(adaPage, groupId).getByText('Trail crew').waitFor({ timeout: 10000 });

    await view.getByRole('button', { name: 'Rename group' }).click();
    const rename = cemPage.getByRole('dialog', { name: 'Rename group' });
    const field = rename.getByPlaceholder('Group name');
    assert.equal(await field.inputValue(), 'Trail crew');
    await field.fill('   ');
    assert.equal(await rename.getByRole('button', { name: 'Update name' }).isDisabled(), true);
    await field.fill('Summit crew');
    await rename.getByRole('button', { name: 'Update name' }).click();
    await toastShown(cemPage, 'success', 'Group name updated');
    await view.locator('.conversation-center-title', { hasText: 'Summit crew' }).waitFor();
    await inboxItem(adaPage, groupId).getByText('Summit crew').waitFor({ timeout: 10000 });
    // Only the owner may rename.
    await inboxItem(adaPage, groupId).click();
    await centre(adaPage).getByText('2 members / group chat').waitFor();
    assert.equal(await centre(adaPage).getByRole('button', { name: 'Rename group' }).count(), 0);
  });

  test('a block refuses the next direct message and refreshes the sender’s view', async () => {
    // The pair no longer has a direct conversation: the first message opens a new one.
    const search = adaPage.getByRole('searchbox', { name: 'Search friends' });
    await search.fill('');
    await search.fill('convbo');
    const card = adaPage.locator(`.social-search-result[data-user-id="${bob.user.id}"]`);
    await card.getByRole('button', { name: 'Start message' }).click();
    await centre(adaPage).getByText('New direct message with @convbob').waitFor();
    await write(adaPage, 'just us again');
    await waitForTexts(adaPage, ['just us again']);
    const secondId = (await centre(adaPage).getAttribute('data-conversation-id')) ?? '';
    assert.notEqual(secondId, firstDirectId);
    await inboxItem(bobPage, secondId).click({ timeout: 10000 });
    await waitForTexts(bobPage, ['just us again']);
    const selected = adaPage.locator(`.social-selected[data-user-id="${bob.user.id}"]`);
    await selected.getByRole('button', { name: 'Remove friend' }).waitFor();

    await apiCall(service.origin, bob, 'POST', '/friends/blocks', { targetUserId: ada.user.id });
    await write(adaPage, 'are you there?');
    await toastShown(adaPage, 'error', 'You cannot send direct messages to this user.');
    // The text comes back and the friendship is gone from Ada's panel.
    assert.equal(
      await adaPage.locator('.conversation-composer-input').inputValue(),
      'are you there?',
    );
    await selected.getByText('You do not currently share a server with this user.').waitFor();
    assert.equal(await selected.getByRole('button', { name: 'Remove friend' }).count(), 0);
    await waitForTexts(adaPage, ['just us again']);
    await waitForTexts(bobPage, ['just us again']);

    await apiCall(service.origin, bob, 'DELETE', `/friends/blocks/${ada.user.id}`);
    const overview = await apiCall<{ blockedUsers: unknown[] }>(
      service.origin,
      bob,
      'GET',
      '/friends',
    );
    assert.deepEqual(overview.blockedUsers, []);
    await adaPage.locator('.conversation-composer-input').fill('');
  });

  test('a server invite arrives as an invite card that joins, and a spent one cannot be used', async () => {
    const guild = await apiCall<{ id: string }>(service.origin, ada, 'POST', '/servers', {
      name: 'Conv Guild',
    });
    // The service opens the direct conversation and posts the invite into it.
    const sent = await apiCall<{ invite: { code: string }; conversationId: string }>(
      service.origin,
      ada,
      'POST',
      `/servers/${guild.id}/invites/direct-messages`,
      { targetUserId: cem.user.id },
    );
    const single = sent.invite;
    const direct = { id: sent.conversationId };
    await inboxItem(cemPage, direct.id).getByText('convada: Sunucu daveti').waitFor({
      timeout: 10000,
    });
    await inboxItem(cemPage, direct.id).click();
    const invite = cemPage.locator(`.invite-card[data-invite-code="${single.code}"]`);
    await invite.getByText('Conv Guild').waitFor();
    await invite.getByText('1 members').waitFor();
    await invite.getByText('24-hour invite').waitFor();
    await invite.getByRole('button', { name: 'Join' }).click();
    await toastShown(cemPage, 'success', 'Invite accepted');
    await cemPage.locator('.social-panel').waitFor({ state: 'detached' });
    const servers = await apiCall<{ id: string }[]>(service.origin, cem, 'GET', '/servers');
    assert.ok(servers.some((server) => server.id === guild.id));

    // Back in the conversation the card opens the server the user is now in.
    await openSocial(cemPage);
    await inboxItem(cemPage, direct.id).click();
    await invite.getByRole('button', { name: 'Open' }).waitFor();

    // Someone already in the server is not invited again.
    const again = await refusal(
      service.origin,
      ada,
      'POST',
      `/servers/${guild.id}/invites/direct-messages`,
      { targetUserId: cem.user.id },
    );
    assert.equal(again.code, 'invites.target_already_member');

    // Its one use is spent: the inviter, who never looked it up, sees it as such.
    await inboxItem(adaPage, direct.id).click();
    const spent = adaPage.locator(`.invite-card[data-invite-code="${single.code}"]`);
    await spent.getByText('Usage limit reached').waitFor({ timeout: 10000 });
    assert.ok(await spent.evaluate((node) => node.classList.contains('is-unavailable')));
    assert.equal(await spent.getByRole('button').isDisabled(), true);
    await inboxItem(bobPage, firstDirectId).click();

    // An invite spent by someone else after the card drew turns unusable on the attempt.
    const second = await apiCall<{ code: string }>(
      service.origin,
      ada,
      'POST',
      `/servers/${guild.id}/invites`,
      { maxUses: 1 },
    );
    await apiCall(service.origin, ada, 'POST', `/conversations/${firstDirectId}/messages`, {
      content: `murvane-invite:${second.code}`,
    });
    const late = bobPage.locator(`.invite-card[data-invite-code="${second.code}"]`);
    await late.getByRole('button', { name: 'Join' }).waitFor({ timeout: 10000 });
    await apiCall(service.origin, eve, 'POST', `/invites/${second.code}/join`);
    await late.getByRole('button', { name: 'Join' }).click();
    await late.getByText('Usage limit reached').waitFor();
    assert.equal(await late.getByRole('button').isDisabled(), true);
    const bobServers = await apiCall<{ id: string }[]>(service.origin, bob, 'GET', '/servers');
    assert.ok(!bobServers.some((server) => server.id === guild.id));
  });

  test('someone outside a conversation can neither read, write, join its group nor see its members', async () => {
    const id = firstDirectId;
    const probes: [string, string, string, unknown?][] = [
      ['the summary and its members', 'GET', `/conversations/${id}`],
      ['the history', 'GET', `/conversations/${id}/messages`],
      ['sending', 'POST', `/conversations/${id}/messages`, { content: 'let me in' }],
      ['adding someone', 'POST', `/conversations/${id}/members`, { userIds: [eve.user.id] }],
      ['renaming', 'PATCH', `/conversations/${id}`, { name: 'Mine now' }],
      ['who is in its call', 'GET', `/conversations/${id}/voice/participants`],
      ['ringing its members', 'POST', `/conversations/${id}/voice/ping`],
    ];
    for (const [what, method, path, body] of probes) {
      const answer = await refusal(service.origin, dan, method, path, body);
      assert.deepEqual(answer, { status: 404, code: 'voice.conversation_not_found' }, what);
    }
    const list = await apiCall<Summary[]>(service.origin, dan, 'GET', '/conversations');
    assert.deepEqual(list, []);

    const hub: HubConnection = new HubConnectionBuilder()
      .withUrl(`${service.origin}/hubs/chat`, { accessTokenFactory: () => dan.accessToken })
      .configureLogging(LogLevel.None)
      .build();
    const seen: unknown[] = [];
    hub.on('ConversationMessageCreated', (message) => seen.push(message));
    hub.on('ConversationTypingStarted', (entry) => seen.push(entry));
    await hub.start();
    try {
      await assert.rejects(hub.invoke('JoinConversation', id));
      await assert.rejects(hub.invoke('StartConversationTyping', id));
      await inboxItem(adaPage, id).click();
      await write(adaPage, 'members only');
      await waitForTexts(bobPage, ['hello ada', 'hi bob', 'thanks for adding me', 'members only']);
      await hub.invoke('Ping').catch(() => undefined);
      assert.deepEqual(seen, []);
    } finally {
      await hub.stop();
    }
  });

  test('bad group input is refused with its code and changes nothing', async () => {
    const before = await apiCall<Summary[]>(service.origin, ada, 'GET', '/conversations');
    const cases: [string, string, string, unknown, number, string][] = [
      [
        'a name over 64 characters',
        'POST',
        '/conversations/group',
        { memberUserIds: [cem.user.id], name: 'n'.repeat(65) },
        400,
        'common.validation_failed',
      ],
      [
        'a stranger among the members',
        'POST',
        '/conversations/group',
        { memberUserIds: [cem.user.id, dan.user.id] },
        403,
        'messages.direct_message_blocked',
      ],
      [
        'someone no longer a friend',
        'POST',
        '/conversations/group',
        { memberUserIds: [bob.user.id] },
        403,
        'messages.direct_message_blocked',
      ],
      [
        'a rename over 64 characters',
        'PATCH',
        `/conversations/${firstDirectId}`,
        { name: 'n'.repeat(65) },
        400,
        'common.validation_failed',
      ],
    ];
    for (const [what, method, path, body, status, code] of cases) {
      assert.deepEqual(
        await refusal(service.origin, ada, method, path, body),
        { status, code },
        what,
      );
    }
    assert.deepEqual(
      await apiCall<Summary[]>(service.origin, ada, 'GET', '/conversations'),
      before,
    );
  });
});
