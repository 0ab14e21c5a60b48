// The settings window against the real service: each tab opens from the user
// dock, saves through the service or the local settings and reports with its
// toast; signing out the other devices ends the session of a second browser
// signed in as the same person.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Browser, Locator, Page } from 'playwright-core';
import {
  TEST_PASSWORD,
  apiCall,
  registerAccount,
  sharedServer,
  signedInPage,
  type Grant,
  type ServerRecord,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import { pngImage } from './support/images';
import { startService, type RunningService } from './support/service';

const WAIT = 10000;

interface Me {
  displayName: string;
  aboutMe: string | null;
  pronouns: string | null;
  avatarUrl: string | null;
  allowDirectMessagesFromNonFriends: boolean;
}

interface MemberRecord {
  userId: string;
  mentionsEnabled: boolean;
}

function toast(page: Page, text: string): Locator {
  return page.locator('.toast-card .toast-message', { hasText: text });
}

function modal(page: Page): Locator {
  return page.locator('.settings-modal-shell');
}

async function openTab(page: Page, tab: string): Promise<void> {
  if (!(await modal(page).isVisible())) await page.locator('.settings-dock-settings').click();
  await modal(page).locator(`.settings-nav-button[data-tab="${tab}"]`).click();
  await modal(page)
    .locator(`.settings-nav-button.is-active[data-tab="${tab}"]`)
    .waitFor({ timeout: WAIT });
}

async function closeSettings(page: Page): Promise<void> {
  await page.locator('.settings-modal-close-button').click();
  await modal(page).waitFor({ state: 'detached', timeout: WAIT });
}

async function storedSettings(page: Page): Promise<Record<string, unknown>> {
  const text = await page.evaluate(() => localStorage.getItem('murvane-settings'));
  return (JSON.parse(text ?? '{}') as { state?: Record<string, unknown> }).state ?? {};
}

describe('the settings window', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let hall: ServerRecord;
  let adaPage: Page;

  before(async () => {
    service = await startService();
    browser = await launchBrowser([
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
    ]);
    ada = await registerAccount(service.origin, 'adaset');
    bob = await registerAccount(service.origin, 'bobset');
    ({ server: hall } = await sharedServer(service.origin, ada, [bob], 'Settings Hall'));
    adaPage = await signedInPage(browser, service.origin, ada);
    await adaPage.locator('.settings-dock-name').waitFor({ timeout: WAIT });
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('the profile tab saves the names, the avatar and the message preference', async () => {
    await adaPage.locator('.settings-dock-name').click();
    await modal(adaPage)
      .locator('.settings-nav-button.is-active[data-tab="profile"]')
      .waitFor({ timeout: WAIT });

    await adaPage.locator('.settings-display-name').fill('Ada Lovelace');
    await adaPage.locator('.settings-pronouns').fill('she/her');
    // Only spaces: the about-me text is cleared rather than stored.
    await adaPage.locator('.settings-about-me').fill('   ');
    await adaPage.locator('.settings-profile-save').click();
    await toast(adaPage, 'Profile updated').waitFor({ timeout: WAIT });
    let me = await apiCall<Me>(service.origin, ada, 'GET', '/users/me');
    assert.equal(me.displayName, 'Ada Lovelace');
    assert.equal(me.pronouns, 'she/her');
    assert.equal(me.aboutMe, null);
    // The dock shows the stored name at once.
    await adaPage
      .locator('.settings-dock-names strong', { hasText: 'Ada Lovelace' })
      .waitFor({ timeout: WAIT });

    // A blank display name cannot be saved.
    await adaPage.locator('.settings-display-name').fill('  ');
    assert.equal(await adaPage.locator('.settings-profile-save').isDisabled(), true);
    await adaPage.locator('.settings-display-name').fill('Ada Lovelace');

    await adaPage.locator('.settings-avatar-input').setInputFiles({
      name: 'face.png',
      mimeType: 'image/png',
      buffer: pngImage(8, 8),
    });
    await toast(adaPage, 'Avatar updated').waitFor({ timeout: WAIT });
    me = await apiCall<Me>(service.origin, ada, 'GET', '/users/me');
    assert.ok(me.avatarUrl, 'the service keeps the uploaded avatar');
    await adaPage.locator('img.settings-profile-avatar').waitFor({ timeout: WAIT });
    await adaPage.locator('img.settings-dock-avatar').waitFor({ timeout: WAIT });

    await adaPage.locator('.settings-avatar-remove').click();
    await toast(adaPage, 'Avatar removed').waitFor({ timeout: WAIT });
    me = await apiCall<Me>(service.origin, ada, 'GET', '/users/me');
    assert.equal(me.avatarUrl, null);
    await adaPage.locator('span.settings-profile-avatar', { hasText: 'A' }).waitFor();

    const directToggle = adaPage.locator('.settings-direct-messages .toggle-switch');
    assert.equal(await directToggle.getAttribute('aria-pressed'), 'true');
    await directToggle.click();
    await toast(adaPage, 'Direct messages from non-friends are now off').waitFor({
      timeout: WAIT,
    });
    me = await apiCall<Me>(service.origin, ada, 'GET', '/users/me');
    assert.equal(me.allowDirectMessagesFromNonFriends, false);
    assert.equal(await directToggle.getAttribute('aria-pressed'), 'false');
    await closeSettings(adaPage);
  });

  test('the profile tab lists a blocked person and removes the block', async () => {
    const carol = await registerAccount(service.origin, 'carolset');
    await apiCall(service.origin, ada, 'POST', '/friends/blocks', { targetUserId: carol.user.id });
    // The overview is read when the application page loads.
    await adaPage.reload();
    await adaPage.locator('.settings-dock-name').click();
    const row = adaPage.locator('.settings-blocked-row', { hasText: '@carolset' });
    await row.waitFor({ timeout: WAIT });
    assert.match((await row.locator('.settings-blocked-at').textContent()) ?? '', /^Blocked: /);
    await adaPage.locator('.settings-blocked .settings-chip', { hasText: '1 people' }).waitFor();

    await row.locator('.settings-unblock').click();
    await toast(adaPage, 'User block removed').waitFor({ timeout: WAIT });
    await adaPage
      .locator('.settings-blocked .settings-empty', { hasText: 'You have not blocked anyone.' })
      .waitFor({ timeout: WAIT });
    const overview = await apiCall<{ blockedUsers: unknown[] }>(
      service.origin,
      ada,
      'GET',
      '/friends',
    );
    assert.deepEqual(overview.blockedUsers, []);
    await closeSettings(adaPage);
  });

  test('the server tab turns mention notifications off in the server on screen', async () => {
    await openTab(adaPage, 'server');
    await modal(adaPage)
      .locator('.settings-tab-title', { hasText: 'Settings Hall' })
      .waitFor({ timeout: WAIT });
    const mentions = adaPage.locator('.settings-server-mentions .toggle-switch');
    assert.equal(await mentions.getAttribute('aria-pressed'), 'true');
    await mentions.click();
    await adaPage.waitForFunction(
      () =>
        document
          .querySelector('.settings-server-mentions .toggle-switch')
          ?.getAttribute('aria-pressed') === 'false' &&
        !document.querySelector<HTMLButtonElement>('.settings-server-mentions .toggle-switch')
          ?.disabled,
      undefined,
      { timeout: WAIT },
    );
    const members = await apiCall<MemberRecord[]>(
      service.origin,
      ada,
      'GET',
      `/servers/${hall.id}/members`,
    );
    assert.equal(members.find((entry) => entry.userId === ada.user.id)?.mentionsEnabled, false);
    await closeSettings(adaPage);
  });

  test('the voice tab stores language, push-to-talk shortcut, levels and processing, and reads them back', async () => {
    await adaPage.locator('.settings-dock-settings').click();
    await modal(adaPage)
      .locator('.settings-nav-button.is-active[data-tab="audio"]')
      .waitFor({ timeout: WAIT });

    // The fake capture device is listed by name once access is granted.
    const micOptions = adaPage.locator('.settings-mic-select option');
    await adaPage.waitForFunction(
      () => document.querySelectorAll('.settings-mic-select option').length > 1,
      undefined,
      { timeout: WAIT },
    );
    const micLabels = await micOptions.allTextContents();
    assert.equal(micLabels[0], 'Default');
    const micValue = await micOptions.nth(1).getAttribute('value');
    assert.ok(micValue);
    await adaPage.locator('.settings-mic-select').selectOption(micValue);

    // The test opens the chosen microphone: the fake device's tone moves the meter.
    await adaPage.locator('.settings-mic-test').click();
    await adaPage.waitForFunction(
      () => Number(document.querySelector('.settings-mic-meter')?.getAttribute('data-level')) > 0,
      undefined,
      { timeout: WAIT },
    );
    await adaPage.locator('.settings-mic-test').click();
    await adaPage.waitForFunction(
      () => document.querySelector('.settings-mic-meter')?.getAttribute('data-level') === '0',
      undefined,
      { timeout: WAIT },
    );

    await adaPage.locator('.settings-voice-mode-push-to-talk').click();
    const capture = adaPage.locator('.settings-shortcut-capture');
    assert.equal(await capture.textContent(), 'Alt + Shift + V');
    await capture.click();
    await adaPage.keyboard.press('Shift');
    await adaPage
      .locator('.settings-shortcut-status', { hasText: 'You need to add a primary key too.' })
      .waitFor({ timeout: WAIT });
    assert.equal(await capture.getAttribute('class'), 'settings-shortcut-capture is-active');
    await adaPage.keyboard.press('Control+Shift+F12');
    await adaPage.waitForFunction(
      () =>
        document.querySelector('.settings-shortcut-capture')?.textContent === 'Ctrl + Shift + F12',
      undefined,
      { timeout: WAIT },
    );
    // Escape while capturing cancels, and does not close the window.
    await capture.click();
    await adaPage.keyboard.press('Escape');
    await adaPage
      .locator('.settings-shortcut-status', { hasText: 'Shortcut capture cancelled.' })
      .waitFor({ timeout: WAIT });
    assert.equal(await modal(adaPage).isVisible(), true);
    await adaPage.locator('.settings-noise-suppression .toggle-switch').click();
    await adaPage.locator('.settings-room-effects-volume input').fill('80');

    const stored = await storedSettings(adaPage);
    assert.equal(stored.voiceActivationMode, 'push-to-talk');
    assert.equal(stored.pushToTalkShortcut, 'CommandOrControl+Shift+F12');
    assert.equal(stored.micDeviceId, micValue);
    assert.equal(stored.noiseSuppressionEnabled, false);
    assert.equal(stored.roomSoundEffectsVolume, 80);

    // Turkish, then back: the window's own texts follow at once.
    await adaPage.locator('.settings-locale-select').selectOption('tr');
    await modal(adaPage)
      .locator('.settings-nav-button[data-tab="security"]', { hasText: 'Güvenlik' })
      .waitFor({ timeout: WAIT });
    await adaPage.locator('.settings-locale-select').selectOption('en');
    await modal(adaPage)
      .locator('.settings-nav-button[data-tab="security"]', { hasText: 'Security' })
      .waitFor({ timeout: WAIT });

    // After a reload the tab shows what was stored.
    await adaPage.reload();
    await adaPage.locator('.settings-dock-settings').click();
    await adaPage
      .locator('.settings-shortcut-capture', { hasText: 'Ctrl + Shift + F12' })
      .waitFor({ timeout: WAIT });
    assert.equal(
      await adaPage
        .locator('.settings-noise-suppression .toggle-switch')
        .getAttribute('aria-pressed'),
      'false',
    );
    assert.equal(await adaPage.locator('.settings-room-effects-volume input').inputValue(), '80');
    await adaPage.waitForFunction(
      (value) => document.querySelector<HTMLSelectElement>('.settings-mic-select')?.value === value,
      micValue,
      { timeout: WAIT },
    );
    await adaPage.locator('.settings-voice-mode-open-mic').click();
    await closeSettings(adaPage);
  });

  test('the application tab says that start at login and updates need the desktop app', async () => {
    await openTab(adaPage, 'app');
    const autostart = adaPage.locator('.settings-autostart');
    await autostart
      .locator('.settings-section-subtitle', {
        hasText: 'Launch on startup is only available in the desktop app.',
      })
      .waitFor({ timeout: WAIT });
    assert.equal(await autostart.locator('.toggle-switch').isDisabled(), true);
    await adaPage
      .locator('.settings-updates-status', { hasText: 'Current version v0.1.7.' })
      .waitFor({ timeout: WAIT });
    await adaPage.locator('.settings-update-check').click();
    await toast(adaPage, 'The updater is not configured yet.').waitFor({ timeout: WAIT });
    await closeSettings(adaPage);
  });

  test('revoking one device ends that session only', async () => {
    const elsewhere = await apiCall<Grant>(service.origin, ada, 'POST', '/auth/login', {
      identifier: ada.user.username,
      password: TEST_PASSWORD,
    });
    await openTab(adaPage, 'security');
    await adaPage.waitForFunction(
      () => document.querySelectorAll('.session-list .session-row').length === 2,
      undefined,
      { timeout: WAIT },
    );
    await adaPage.locator('.session-row:not(.is-current) .session-row-revoke').click();
    await toast(adaPage, 'Session revoked.').waitFor({ timeout: WAIT });
    await adaPage.waitForFunction(
      () => document.querySelectorAll('.session-list .session-row').length === 1,
      undefined,
      { timeout: WAIT },
    );
    const refused = await fetch(`${service.origin}/api/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refreshToken: elsewhere.refreshToken }),
    });
    assert.equal(refused.status, 401);
    const me = await fetch(`${service.origin}/api/users/me`, {
      headers: { Authorization: `Bearer ${elsewhere.accessToken}` },
    });
    assert.equal(me.status, 401);
    await closeSettings(adaPage);
  });

  test('signing out the other devices ends the session of a second browser', async () => {
    const second = await apiCall<Grant>(service.origin, ada, 'POST', '/auth/login', {
      identifier: ada.user.username,
      password: TEST_PASSWORD,
    });
    const otherPage = await signedInPage(browser, service.origin, second);
    await otherPage.locator('.settings-dock-name').waitFor({ timeout: WAIT });

    await openTab(adaPage, 'security');
    const rows = adaPage.locator('.session-list .session-row');
    await adaPage.waitForFunction(
      () => document.querySelectorAll('.session-list .session-row').length === 2,
      undefined,
      { timeout: WAIT },
    );
    const current = adaPage.locator('.session-row.is-current');
    assert.equal(await current.count(), 1);
    assert.match((await current.locator('.session-row-meta').textContent()) ?? '', /this device/);
    assert.equal(await current.locator('.session-row-revoke').count(), 0);

    await adaPage.locator('.settings-revoke-others').click();
    await toast(adaPage, 'Other sessions revoked.').waitFor({ timeout: WAIT });
    await adaPage.waitForFunction(
      () => document.querySelectorAll('.session-list .session-row').length === 1,
      undefined,
      { timeout: WAIT },
    );
    assert.equal(await rows.first().getAttribute('class'), 'session-row is-current');
    assert.equal(await adaPage.locator('.settings-revoke-others').isDisabled(), true);

    // The other browser's next request is refused, and it is back at the sign-in page
    // (the service may already have closed its realtime connection, which signs it
    // out first; otherwise listing the sessions is that next request).
    await otherPage
      .locator('.settings-dock-settings')
      .click({ timeout: 2000 })
      .then(() => otherPage.locator('.settings-nav-button[data-tab="security"]').click())
      .catch(() => undefined);
    await otherPage.locator('.auth-layout').waitFor({ timeout: WAIT });
    assert.equal(await otherPage.evaluate(() => localStorage.getItem('accessToken')), null);

    // This device stays signed in and can still talk to the service.
    await adaPage.reload();
    await adaPage.locator('.settings-dock-name').waitFor({ timeout: WAIT });
  });
});
