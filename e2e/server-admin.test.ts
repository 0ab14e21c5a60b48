// Server administration in real Chromium against the real service, with an
// owner, a moderator and a member in three browser contexts: a moderator role
// made and given from the settings window and the member list, a timeout seen
// by the member, the logs and the active timeouts, the rank rule in the menus
// and in the service, ban and kick seen live with rejoining by invite, and
// roles dragged within the rank rule.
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
import { pngImage } from './support/images';
import { startService, type RunningService } from './support/service';
import { openServer } from './support/sidebar';

interface RoleRecord {
  id: string;
  name: string;
  position: number;
  isSystemDefault: boolean;
  permissions: string[];
}

interface MemberRecord {
  userId: string;
  roleIds: string[];
  timedOutUntil?: string | null;
}

async function toast(page: Page, kind: 'success' | 'error' | 'info', text: string | RegExp) {
  await page.locator(`.toast-card.is-${kind}`, { hasText: text }).first().waitFor();
}

function memberRow(page: Page, userId: string): Locator {
  return page.locator(`.member-row[data-user-id="${userId}"]`);
}

function menuItem(page: Page, name: string): Locator {
  // A submenu item's name also carries its arrow, so the name is matched from its start.
  return page
    .locator('.member-actions-menu')
    .getByRole('menuitem', { name: new RegExp(`^${name}`) });
}

async function openMemberMenu(page: Page, userId: string): Promise<void> {
  await memberRow(page, userId).click({ button: 'right' });
  await page.locator('.member-actions-menu').waitFor();
}

async function closeMenu(page: Page): Promise<void> {
  await page.keyboard.press('Escape');
  await page.locator('.member-actions-menu').waitFor({ state: 'detached' });
}

async function openSettings(page: Page, serverName: string): Promise<void> {
  await page.getByRole('button', { name: `${serverName} menu` }).click();
  await page.getByRole('menuitem', { name: 'Server settings' }).click();
  await page.locator('.server-settings').waitFor();
}

async function openTab(page: Page, label: string): Promise<void> {
  await page.getByRole('tab', { name: label, exact: true }).click();
}

async function closeSettings(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Close server settings' }).click();
  await page.locator('.server-settings').waitFor({ state: 'detached' });
}

describe('server administration', () => {
  let service: RunningService;
  let browser: Browser;
  let owner: Grant;
  let mod: Grant;
  let peer: Grant;
  let member: Grant;
  let server: ServerRecord;
  let general: ChannelRecord;
  let inviteCode: string;
  let ownerPage: Page;
  let modPage: Page;
  let memberPage: Page;
  let moderatorRole: RoleRecord;

  const api = <T>(grant: Grant, method: string, path: string, body?: unknown) =>
    apiCall<T>(service.origin, grant, method, path, body);

  /** The HTTP status of a call that is expected to be refused. */
  async function refusal(grant: Grant, method: string, path: string, body?: unknown) {
    const response = await fetch(`${service.origin}/api${path}`, {
      method,
      headers: {
        Authorization: `Bearer ${grant.accessToken}`,
        ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = (await response.json().catch(() => null)) as { code?: string } | null;
    return { status: response.status, code: answer?.code ?? null };
  }

  const roles = () => api<RoleRecord[]>(owner, 'GET', `/servers/${server.id}/roles`);
  const members = () => api<MemberRecord[]>(owner, 'GET', `/servers/${server.id}/members`);

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    owner = await registerAccount(service.origin, 'olivia');
    mod = await registerAccount(service.origin, 'moritz');
    peer = await registerAccount(service.origin, 'petra');
    member = await registerAccount(service.origin, 'mia');
    ({ server, general } = await sharedServer(
      service.origin,
      owner,
      [mod, peer, member],
      'Admin Lab',
    ));
    inviteCode = (
      await api<{ code: string }>(owner, 'POST', `/servers/${server.id}/invites`, {
        expiresInHours: null,
        isUnlimited: true,
      })
    ).code;
    ownerPage = await signedInPage(browser, service.origin, owner);
    modPage = await signedInPage(browser, service.origin, mod);
    memberPage = await signedInPage(browser, service.origin, member);
    for (const page of [ownerPage, modPage, memberPage]) await openServer(page, 'Admin Lab');
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('the owner makes a moderator role in the settings window and gives it from the member list', async () => {
    await openSettings(ownerPage, 'Admin Lab');
    // The owner holds every right, so the window opens on the general tab.
    assert.equal(
      await ownerPage.locator('.server-settings-tab.is-active').textContent(),
      'General',
    );
    await openTab(ownerPage, 'Roles');
    await ownerPage.getByRole('button', { name: 'Create role' }).click();
    await toast(ownerPage, 'success', 'New role created');
    const editor = ownerPage.locator('.role-editor');
    await editor.getByLabel('Role name').fill('Moderators');
    await editor.locator('.settings-toggle', { hasText: 'Apply timeout' }).locator('input').check();
    await editor.locator('.settings-toggle', { hasText: 'Manage roles' }).locator('input').check();
    await editor.getByRole('button', { name: 'Save role' }).click();
    await toast(ownerPage, 'success', 'Role updated');
    const made = (await roles()).find((role) => role.name === 'Moderators');
    assert.ok(made, 'the role was saved by the service');
    assert.deepEqual([...made.permissions].sort(), ['ManageRoles', 'TimeoutMembers']);
    moderatorRole = made;
    await closeSettings(ownerPage);

    await openMemberMenu(ownerPage, mod.user.id);
    await menuItem(ownerPage, 'Manage roles').click();
    await ownerPage
      .locator('.member-roles-submenu')
      .getByRole('menuitemcheckbox', { name: /Moderators/ })
      .click();
    await ownerPage
      .locator('.member-roles-submenu')
      .getByRole('menuitemcheckbox', { name: /Moderators/, checked: true })
      .waitFor();
    await closeMenu(ownerPage);
    // The peer holds the same role, so the moderator ranks equal to them.
    await api(owner, 'PUT', `/servers/${server.id}/members/${peer.user.id}/roles`, {
      roleIds: [made.id],
    });
    const held = await members();
    assert.deepEqual(held.find((entry) => entry.userId === mod.user.id)?.roleIds, [made.id]);
  });

  test('the moderator has no timeout for the owner or an equal, and the service refuses both', async () => {
    // The moderator's list shows the role the moderator now holds.
    await modPage.locator('.member-group-title', { hasText: 'Online' }).first().waitFor();
    for (const target of [owner, peer]) {
      await openMemberMenu(modPage, target.user.id);
      assert.equal(await menuItem(modPage, 'Apply timeout').count(), 0);
      await closeMenu(modPage);
      const answer = await refusal(
        mod,
        'PUT',
        `/servers/${server.id}/members/${target.user.id}/timeout`,
        { durationMinutes: 60, untilUtc: null, reason: null },
      );
      assert.equal(answer.status, 403, `timing out ${target.user.username} is refused`);
    }
    const after = await members();
    assert.ok(
      after.every((entry) => !entry.timedOutUntil),
      'nobody was timed out',
    );
  });

  test('the moderator times the member out; the member cannot send; logs and active timeouts show it', async () => {
    await openMemberMenu(modPage, member.user.id);
    await menuItem(modPage, 'Apply timeout').click();
    const dialog = modPage.locator('.moderation-dialog');
    await dialog.waitFor();
    // The default is the 60 preset.
    assert.equal(await dialog.getByRole('radio', { checked: true }).textContent(), '1 hour');
    await dialog.getByPlaceholder('Optional reason').fill('cool down');
    await dialog.getByRole('button', { name: 'Apply timeout' }).click();
    await toast(modPage, 'success', 'Timeout was applied to mia');
    await dialog.waitFor({ state: 'detached' });
    const timedOut = (await members()).find((entry) => entry.userId === member.user.id);
    const end = Date.parse(timedOut?.timedOutUntil ?? '');
    assert.ok(end > Date.now() + 55 * 60_000, 'the service holds an hour-long timeout');

    // The member is told live, above the composer, until when.
    await memberPage
      .locator('.composer-timeout-notice', { hasText: 'You are timed out until' })
      .waitFor();
    await memberPage.locator('.composer-input').fill('can I still talk?');
    await memberPage.locator('.composer-input').press('Enter');
    await toast(memberPage, 'error', 'Your ability to send messages is restricted.');
    const history = await api<{ items?: { content: string }[] } | { content: string }[]>(
      owner,
      'GET',
      `/channels/${general.id}/messages`,
    );
    const texts = (Array.isArray(history) ? history : (history.items ?? [])).map(
      (message) => message.content,
    );
    assert.ok(!texts.includes('can I still talk?'), 'the refused message was not stored');

    // The moderator (with the roles right) opens the settings on the roles tab.
    await openSettings(modPage, 'Admin Lab');
    assert.equal(await modPage.locator('.server-settings-tab.is-active').textContent(), 'Roles');
    await openTab(modPage, 'Logs');
    const active = modPage.locator('.active-timeouts');
    await active.locator(`[data-user-id="${member.user.id}"]`).waitFor();
    await active.getByText('1 active').waitFor();
    const entry = modPage.locator('.log-entry', { hasText: 'Timeout' }).first();
    await entry.waitFor();
    assert.equal(await entry.locator('.log-parties').textContent(), 'moritz -> mia');
    assert.equal(await entry.locator('.log-reason').textContent(), 'cool down');
    // Clearing it from the tab ends the timeout in the service.
    await active.getByRole('button', { name: 'Clear timeout' }).click();
    await toast(modPage, 'success', 'Cleared timeout for mia');
    await active.getByText('There are no active timeouts.').waitFor();
    await closeSettings(modPage);
    await memberPage.locator('.composer-timeout-notice').waitFor({ state: 'detached' });
    const cleared = (await members()).find((entry) => entry.userId === member.user.id);
    assert.ok(!cleared?.timedOutUntil || Date.parse(cleared.timedOutUntil) <= Date.now());
  });

  test('ban takes the server away live and blocks rejoining until it is lifted', async () => {
    const rail = memberPage.locator('.server-rail-button[aria-label="Admin Lab"]');
    await openMemberMenu(ownerPage, member.user.id);
    await menuItem(ownerPage, 'Ban on server').click();
    const dialog = ownerPage.locator('.moderation-dialog');
    await dialog.getByPlaceholder('Optional explanation').fill('spam');
    await dialog.getByRole('button', { name: 'Ban on server' }).click();
    await toast(ownerPage, 'success', 'mia was banned from the server');
    await rail.waitFor({ state: 'detached' });
    await memberRow(ownerPage, member.user.id).waitFor({ state: 'detached' });

    const refused = await refusal(member, 'POST', `/invites/${inviteCode}/join`);
    assert.equal(refused.status, 403);
    assert.equal(refused.code, 'invites.server_banned');

    await openSettings(ownerPage, 'Admin Lab');
    await openTab(ownerPage, 'Bans');
    const card = ownerPage.locator(`.ban-card[data-user-id="${member.user.id}"]`);
    await card.getByText('Reason: spam').waitFor();
    await card.getByRole('button', { name: 'Lift ban' }).click();
    await toast(ownerPage, 'success', 'Lifted ban for mia');
    await card.getByText('Status: Lifted').waitFor();
    await closeSettings(ownerPage);

    await api(member, 'POST', `/invites/${inviteCode}/join`);
    await memberRow(ownerPage, member.user.id).waitFor();
  });

  test('kick takes the server away live and an invite works again', async () => {
    await memberPage.reload();
    const rail = memberPage.locator('.server-rail-button[aria-label="Admin Lab"]');
    await rail.waitFor();
    await openMemberMenu(ownerPage, member.user.id);
    await menuItem(ownerPage, 'Remove from server').click();
    const dialog = ownerPage.locator('.moderation-dialog');
    await dialog.getByRole('button', { name: 'Remove from server' }).click();
    await toast(ownerPage, 'success', 'mia was removed from the server');
    await rail.waitFor({ state: 'detached' });
    await api(member, 'POST', `/invites/${inviteCode}/join`);
    await memberPage.reload();
    await rail.waitFor();
  });

  test('roles are dragged only below the moderator’s own role, in the view and in the service', async () => {
    // Roles above and below the moderators' one.
    const top = await api<RoleRecord>(owner, 'POST', `/servers/${server.id}/roles`, {});
    await api(owner, 'PATCH', `/servers/${server.id}/roles/${top.id}`, {
      name: 'Admins',
      colorHex: null,
      permissions: [],
      displaySeparately: false,
      mentionable: false,
    });
    const lowIds: string[] = [];
    for (const name of ['Helpers', 'Regulars']) {
      const role = await api<RoleRecord>(owner, 'POST', `/servers/${server.id}/roles`, {});
      await api(owner, 'PATCH', `/servers/${server.id}/roles/${role.id}`, {
        name,
        colorHex: null,
        permissions: [],
        displaySeparately: false,
        mentionable: false,
      });
      lowIds.push(role.id);
    }
    const everyone = (await roles()).find((role) => role.isSystemDefault)!;
    await api(owner, 'PUT', `/servers/${server.id}/roles/order`, {
      roleIds: [top.id, moderatorRole.id, ...lowIds, everyone.id],
    });

    await openSettings(modPage, 'Admin Lab');
    await openTab(modPage, 'Roles');
    const entry = (id: string) => modPage.locator(`.role-entry[data-role-id="${id}"]`);
    await entry(lowIds[1]!).waitFor();
    assert.equal(await entry(top.id).getAttribute('data-draggable'), 'false');
    assert.equal(await entry(moderatorRole.id).getAttribute('data-draggable'), 'false');
    assert.equal(await entry(lowIds[0]!).getAttribute('data-draggable'), 'true');

    // Dragging the lowest role to the very top lands it just below the moderator's role.
    const source = await entry(lowIds[1]!).boundingBox();
    const target = await entry(top.id).boundingBox();
    assert.ok(source && target);
    await modPage.mouse.move(source.x + 20, source.y + source.height / 2);
    await modPage.mouse.down();
    await modPage.mouse.move(source.x + 20, source.y + source.height / 2 - 10, { steps: 3 });
    // Only the slots below the moderator's role are offered.
    assert.deepEqual(
      await modPage
        .locator('.role-drop-slot')
        .evaluateAll((slots) =>
          slots.map((slot) => Number((slot as HTMLElement).dataset.slotIndex)),
        ),
      [2, 3, 4],
    );
    await modPage.mouse.move(target.x + 20, target.y + 2, { steps: 8 });
    await modPage.mouse.up();
    await toast(modPage, 'success', 'Role order updated');
    const order = (await roles())
      .filter((role) => !role.isSystemDefault)
      .sort((a, b) => b.position - a.position)
      .map((role) => role.id);
    assert.deepEqual(order, [top.id, moderatorRole.id, lowIds[1], lowIds[0]]);
    await closeSettings(modPage);

    // The service refuses an order that lifts a role above the mover's own.
    const refused = await refusal(mod, 'PUT', `/servers/${server.id}/roles/order`, {
      roleIds: [lowIds[0], top.id, moderatorRole.id, lowIds[1], everyone.id],
    });
    assert.equal(refused.status, 403);
    const unchanged = (await roles())
      .filter((role) => !role.isSystemDefault)
      .sort((a, b) => b.position - a.position)
      .map((role) => role.id);
    assert.deepEqual(unchanged, order);
  });

  test('an emoji uploaded in the emojis tab is offered for reactions, renamed everywhere, and a fake PNG is refused', async () => {
    const { id: messageId } = await api<{ id: string }>(
      owner,
      'POST',
      `/channels/${general.id}/messages`,
      { content: 'party time', attachments: [] },
    );
    await openSettings(ownerPage, 'Admin Lab');
    await openTab(ownerPage, 'Emojis');
    const form = ownerPage.locator('.emoji-create');
    // Bytes that are not a picture, announced as PNG, are refused.
    await form.getByPlaceholder('happy').fill('fakeblob');
    await ownerPage.locator('[data-testid="emoji-file"]').setInputFiles({
      name: 'fake.png',
      mimeType: 'image/png',
      buffer: Buffer.from('this is plain text, not a picture'),
    });
    await form.getByRole('button', { name: 'Create emoji' }).click();
    await ownerPage.locator('.toast-card.is-error').first().waitFor();
    assert.deepEqual(await api<unknown[]>(owner, 'GET', `/servers/${server.id}/emojis`), []);

    await form.getByPlaceholder('happy').fill('partyblob');
    await ownerPage.locator('[data-testid="emoji-file"]').setInputFiles({
      name: 'party.png',
      mimeType: 'image/png',
      buffer: pngImage(32, 32),
    });
    await form.getByRole('button', { name: 'Create emoji' }).click();
    await toast(ownerPage, 'success', 'Emoji created');
    const entry = ownerPage.locator('.emoji-entry');
    await entry.getByText('Static').waitFor();
    await closeSettings(ownerPage);

    const row = ownerPage.locator(`.message-row[data-message-id="${messageId}"]`);
    await ownerPage.locator(`.channel-row[data-channel-id="${general.id}"]`).click();
    await row.waitFor();
    await row.hover();
    await row.getByRole('button', { name: 'Add reaction' }).click();
    const picker = ownerPage.locator('.reaction-picker-popover');
    await picker.getByRole('button', { name: 'React with partyblob' }).click();
    await row.locator('.reaction-glyph.is-custom[alt="partyblob"]').waitFor();

    await openSettings(ownerPage, 'Admin Lab');
    await openTab(ownerPage, 'Emojis');
    await entry.getByLabel('Edit name').fill('partyparrot');
    await entry.getByRole('button', { name: 'Save' }).click();
    await toast(ownerPage, 'success', 'Emoji updated');
    await closeSettings(ownerPage);
    const [emoji] = await api<{ name: string }[]>(owner, 'GET', `/servers/${server.id}/emojis`);
    assert.equal(emoji?.name, 'partyparrot');

    // The member sees the new name on the reaction and in the picker.
    await memberPage.reload();
    await openServer(memberPage, 'Admin Lab');
    await memberPage.locator(`.channel-row[data-channel-id="${general.id}"]`).click();
    const memberRow = memberPage.locator(`.message-row[data-message-id="${messageId}"]`);
    await memberRow.locator('.reaction-glyph.is-custom[alt="partyparrot"]').waitFor();
    await memberRow.hover();
    await memberRow.getByRole('button', { name: 'Add reaction' }).click();
    await memberPage
      .locator('.reaction-picker-popover')
      .getByRole('button', { name: 'React with partyparrot' })
      .waitFor();
  });
});
