// The channel sidebar and the server list in real Chromium against the real
// service, with a second person watching from another browser context:
// channels dragged with the mouse, channels created at a drop slot, a member
// who may not reorder, and a server's life from creation through an invite
// link on the clipboard to its deletion. The layout endpoint's refusals are
// checked at the REST level.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import { apiCall, registerAccount, signedInPage, type Grant } from './support/accounts';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';
import {
  channelRow,
  dragWithMouse,
  dropSlot,
  expectPageTree,
  openServer,
  pageTree,
  recordLayoutRequests,
  serviceTree,
  type ChannelRecord,
  type LayoutBody,
} from './support/sidebar';

interface ServerRecord {
  id: string;
  name: string;
}

describe('servers and their channel sidebar', () => {
  let service: RunningService;
  let browser: Browser;
  let ada: Grant;
  let bob: Grant;
  let adaPage: Page;
  let bobPage: Page;
  /** Server whose tree is dragged; ada owns it, bob is a plain member. */
  let layoutLab: ServerRecord;
  /** Server where channels are created at drop slots. */
  let insertLab: ServerRecord;
  /** Server for the REST-level layout refusals. */
  let tableLab: ServerRecord;

  const api = <T>(grant: Grant, method: string, path: string, body?: unknown) =>
    apiCall<T>(service.origin, grant, method, path, body);

  /** A server of ada's with bob as a member and extra text channels in "Text channels". */
  async function serverWithChannels(
    name: string,
    extra: string[],
    looseChannel?: string,
  ): Promise<ServerRecord> {
    const server = await api<ServerRecord>(ada, 'POST', '/servers', { name });
    const { categories } = await serviceTree(service.origin, ada, server.id);
    const text = categories.find((category) => category.name === 'Text channels');
    assert.ok(text, 'a new server has a "Text channels" category');
    for (const channel of extra) {
      await api(ada, 'POST', `/servers/${server.id}/channels`, {
        name: channel,
        topic: null,
        type: 'text',
        categoryId: text.id,
      });
    }
    if (looseChannel) {
      await api(ada, 'POST', `/servers/${server.id}/channels`, {
        name: looseChannel,
        topic: null,
        type: 'text',
        categoryId: null,
      });
    }
    const invite = await api<{ code: string }>(ada, 'POST', `/servers/${server.id}/invites`, {
      expiresInHours: 24,
      isUnlimited: false,
    });
    await api(bob, 'POST', `/invites/${invite.code}/join`);
    return server;
  }

  async function idsOf(serverId: string) {
    const tree = await serviceTree(service.origin, ada, serverId);
    const channel = (name: string) => tree.channels.find((entry) => entry.name === name)!.id;
    const category = (name: string) => tree.categories.find((entry) => entry.name === name)!.id;
    return { channel, category, tree };
  }

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ada = await registerAccount(service.origin, 'adaowner');
    bob = await registerAccount(service.origin, 'bobmember');
    layoutLab = await serverWithChannels('Layout Lab', ['alpha', 'beta'], 'loose');
    insertLab = await serverWithChannels('Insert Lab', ['alpha', 'beta']);
    tableLab = await serverWithChannels('Table Lab', ['alpha'], 'loose');

    adaPage = await signedInPage(browser, service.origin, ada);
    bobPage = await signedInPage(browser, service.origin, bob);
    for (const page of [adaPage, bobPage]) {
      await page.waitForSelector('.server-rail');
      await page
        .context()
        .grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.origin });
    }
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('a channel dragged with the mouse moves for everyone and keeps its place', async () => {
    const { channel, category } = await idsOf(layoutLab.id);
    const textId = category('Text channels');
    await openServer(adaPage, 'Layout Lab');
    await openServer(bobPage, 'Layout Lab');
    const initial = {
      top: ['≡ Text channels', '≡ Voice channels', 'loose'],
      categories: { 'Text channels': ['general', 'alpha', 'beta'], 'Voice channels': ['Lounge'] },
    };
    await expectPageTree(adaPage, initial);
    await expectPageTree(bobPage, initial);

    const layouts = recordLayoutRequests(adaPage);
    try {
      // Within a category: the last channel onto the slot before the first.
      await dragWithMouse(
        adaPage,
        channelRow(adaPage, channel('beta')),
        dropSlot(adaPage, `category:${textId}:0`),
        {
          whileHeld: async () => {
            assert.equal(
              await adaPage.evaluate(() => document.body.classList.contains('is-channel-dragging')),
              true,
            );
            const preview = adaPage.locator('.channel-drag-preview');
            assert.equal(await preview.locator('strong').textContent(), 'beta');
            assert.equal(await preview.locator('small').textContent(), 'Move text channel');
            assert.equal(await preview.locator('.channel-drag-preview-symbol').textContent(), '#');
            assert.match(
              (await dropSlot(adaPage, `category:${textId}:0`).getAttribute('class')) ?? '',
              /is-active/,
            );
            assert.match(
              (await channelRow(adaPage, channel('beta')).getAttribute('class')) ?? '',
              /is-dragging/,
            );
          },
        },
      );
      const afterFirst = {
        top: ['≡ Text channels', '≡ Voice channels', 'loose'],
        categories: { 'Text channels': ['beta', 'general', 'alpha'], 'Voice channels': ['Lounge'] },
      };
      await expectPageTree(adaPage, afterFirst);
      await adaPage.locator('.channel-drag-preview').waitFor({ state: 'detached' });
      assert.equal(
        await adaPage.evaluate(() => document.body.classList.contains('is-channel-dragging')),
        false,
      );
      await expectPageTree(bobPage, afterFirst);

      // Out of the category to the very top of the tree.
      await dragWithMouse(
        adaPage,
        channelRow(adaPage, channel('alpha')),
        dropSlot(adaPage, 'top:0'),
      );
      const afterSecond = {
        top: ['alpha', '≡ Text channels', '≡ Voice channels', 'loose'],
        categories: { 'Text channels': ['beta', 'general'], 'Voice channels': ['Lounge'] },
      };
      await expectPageTree(adaPage, afterSecond);
      await expectPageTree(bobPage, afterSecond);

      // One request per drop, each carrying the whole tree.
      await adaPage.waitForFunction(() => !document.querySelector('.channel-tree.is-reordering'));
      assert.equal(layouts.bodies.length, 2);
      for (const body of layouts.bodies) {
        assert.equal(body.categories.length, 2);
        assert.equal(body.channels.length, 5);
      }
      const alphaEntry = layouts.bodies[1]!.channels.find((entry) => entry.id === channel('alpha'));
      assert.deepEqual(alphaEntry, { id: channel('alpha'), categoryId: null, position: 0 });

      // The service holds the new order, renumbered within each sequence.
      const stored = await serviceTree(service.origin, ada, layoutLab.id);
      assert.deepEqual(stored.shape, afterSecond);
      const inText = stored.channels
        .filter((entry) => entry.categoryId === textId)
        .sort((a, b) => a.position - b.position)
        .map((entry) => [entry.name, entry.position]);
      assert.deepEqual(inText, [
        ['beta', 0],
        ['general', 1],
      ]);

      // And both pages draw it again after a reload.
      for (const page of [adaPage, bobPage]) {
        await page.reload();
        await openServer(page, 'Layout Lab');
        await expectPageTree(page, afterSecond);
      }
    } finally {
      layouts.stop();
    }
  });

  test('a press that moves less than 6 px is a click and selects the channel', async () => {
    const { channel } = await idsOf(layoutLab.id);
    await openServer(adaPage, 'Layout Lab');
    const before = await pageTree(adaPage);
    // Any text channel that is not the open one.
    let chosen = '';
    for (const name of ['general', 'beta', 'loose']) {
      const classes = (await channelRow(adaPage, channel(name)).getAttribute('class')) ?? '';
      if (!classes.includes('is-active')) {
        chosen = name;
        break;
      }
    }
    const row = channelRow(adaPage, channel(chosen));
    const layouts = recordLayoutRequests(adaPage);
    try {
      const box = (await row.boundingBox())!;
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await adaPage.mouse.move(x, y);
      await adaPage.mouse.down();
      await adaPage.mouse.move(x + 3, y + 3, { steps: 3 });
      assert.equal(await adaPage.locator('.channel-drag-preview').count(), 0);
      await adaPage.mouse.up();
      await adaPage.waitForFunction(
        (id) =>
          document
            .querySelector(`.channel-row[data-channel-id="${id}"]`)
            ?.classList.contains('is-active'),
        channel(chosen),
      );
      assert.deepEqual(await pageTree(adaPage), before);
      assert.equal(layouts.bodies.length, 0);
    } finally {
      layouts.stop();
    }
  });

  test('a member without the channel order right cannot start a drag', async () => {
    const { channel, category } = await idsOf(layoutLab.id);
    const textId = category('Text channels');
    await openServer(bobPage, 'Layout Lab');
    const stored = await serviceTree(service.origin, ada, layoutLab.id);
    await expectPageTree(bobPage, stored.shape);
    const layouts = recordLayoutRequests(bobPage);
    try {
      await dragWithMouse(
        bobPage,
        channelRow(bobPage, channel('loose')),
        dropSlot(bobPage, `category:${textId}:0`),
        {
          whileHeld: async () => {
            assert.equal(
              await bobPage.evaluate(() => document.body.classList.contains('is-channel-dragging')),
              false,
            );
            assert.equal(await bobPage.locator('.channel-drag-preview').count(), 0);
            assert.equal(await bobPage.locator('.channel-drop-slot.is-active').count(), 0);
            assert.equal(await bobPage.locator('.channel-row.is-dragging').count(), 0);
          },
        },
      );
      // Give a stray request time to show up before concluding there was none.
      await bobPage.waitForTimeout(500);
      assert.equal(await bobPage.locator('.channel-tree.is-reordering').count(), 0);
      assert.equal(layouts.bodies.length, 0);
      assert.deepEqual(await pageTree(bobPage), stored.shape);
      const now = await serviceTree(service.origin, ada, layoutLab.id);
      assert.deepEqual(now.channels, stored.channels);
      assert.deepEqual(now.categories, stored.categories);
    } finally {
      layouts.stop();
    }
  });

  test('a channel created from a drop slot lands exactly at that slot', async () => {
    const { category } = await idsOf(insertLab.id);
    const textId = category('Text channels');
    await openServer(adaPage, 'Insert Lab');
    await openServer(bobPage, 'Insert Lab');
    await expectPageTree(adaPage, {
      top: ['≡ Text channels', '≡ Voice channels'],
      categories: { 'Text channels': ['general', 'alpha', 'beta'], 'Voice channels': ['Lounge'] },
    });

    const cases = [
      {
        slot: `category:${textId}:1`,
        name: 'between',
        type: 'text',
        topic: '  a quiet corner  ',
        body: 'Add a new channel inside "Text channels".',
        expected: {
          top: ['≡ Text channels', '≡ Voice channels'],
          categories: {
            'Text channels': ['general', 'between', 'alpha', 'beta'],
            'Voice channels': ['Lounge'],
          },
        },
        stored: { categoryId: textId, position: 1, topic: 'a quiet corner' },
      },
      {
        slot: 'top:1',
        name: 'stage',
        type: 'voice',
        topic: '',
        body: 'Add the new channel at the selected position.',
        expected: {
          top: ['≡ Text channels', 'stage', '≡ Voice channels'],
          categories: {
            'Text channels': ['general', 'between', 'alpha', 'beta'],
            'Voice channels': ['Lounge'],
          },
        },
        stored: { categoryId: null, position: 1, topic: null },
      },
    ];

    for (const entry of cases) {
      const layouts = recordLayoutRequests(adaPage);
      const creates: string[] = [];
      const onRequest = (request: { method(): string; url(): string }) => {
        if (request.method() === 'POST' && request.url().endsWith(`/${insertLab.id}/channels`)) {
          creates.push(request.url());
        }
      };
      adaPage.on('request', onRequest);
      try {
        await dropSlot(adaPage, entry.slot).click({ button: 'right' });
        const menuItems = adaPage.locator('.channel-insert-menu .popup-menu-item');
        assert.deepEqual(await menuItems.allTextContents(), ['Create channel']);
        await menuItems.click();

        const dialog = adaPage.locator('.channel-dialog');
        await dialog.waitFor();
        assert.equal(await dialog.locator('.server-dialog-title').textContent(), 'Create channel');
        assert.equal(await dialog.locator('.server-dialog-body').textContent(), entry.body);
        const submit = dialog.locator('.channel-dialog-submit');
        assert.equal(await submit.isDisabled(), true, 'no name, no create');
        await dialog.locator('input.server-dialog-input').fill(entry.name);
        await dialog.locator('select.server-dialog-input').selectOption(entry.type);
        if (entry.topic) await dialog.locator('textarea').fill(entry.topic);
        await submit.click();
        await dialog.waitFor({ state: 'detached' });

        await expectPageTree(adaPage, entry.expected);
        await expectPageTree(bobPage, entry.expected);
        await adaPage.waitForFunction(() => !document.querySelector('.channel-tree.is-reordering'));
        assert.equal(creates.length, 1);
        assert.equal(layouts.bodies.length, 1, 'the create is followed by one layout request');

        const stored = await serviceTree(service.origin, ada, insertLab.id);
        assert.deepEqual(stored.shape, entry.expected);
        const created = stored.channels.find(
          (channel) => channel.name === entry.name,
        ) as ChannelRecord & { topic: string | null };
        assert.equal(created.type, entry.type);
        assert.equal(created.categoryId, entry.stored.categoryId);
        assert.equal(created.position, entry.stored.position);
        assert.equal(created.topic ?? null, entry.stored.topic);
      } finally {
        adaPage.off('request', onRequest);
        layouts.stop();
      }
    }
  });

  test('a server is created, shared by a copied invite link, joined, and deleted by its exact name', async () => {
    const name = 'Signal Harbor';
    await adaPage.locator('.server-rail-add').click();
    const createDialog = adaPage.locator('.create-server-dialog');
    await createDialog.waitFor();
    assert.equal(
      await createDialog.locator('.server-dialog-title').textContent(),
      'Create a server',
    );
    const createButton = createDialog.locator('button[type=submit]');
    assert.equal(await createButton.isDisabled(), true);
    await createDialog.locator('input.server-dialog-input').fill(`  ${name}  `);
    await createButton.click();
    await createDialog.waitFor({ state: 'detached' });
    const adaButton = adaPage.locator(`.server-rail-button[aria-label="${name}"]`);
    await adaButton.waitFor();
    const labels = await adaPage
      .locator('.server-rail-button')
      .evaluateAll((buttons) => buttons.map((button) => button.getAttribute('aria-label')));
    assert.equal(labels.at(-1), name, 'the new server is added at the end of the list');
    const created = (await api<ServerRecord[]>(ada, 'GET', '/servers')).find(
      (server) => server.name === name,
    );
    assert.ok(created, 'the service holds the server under its trimmed name');

    // The invite dialog prepares an invite; its link goes to the clipboard.
    await openServer(adaPage, name);
    await adaPage.locator('.channel-sidebar-server').click();
    await adaPage.locator('.server-menu .popup-menu-item', { hasText: 'Create invite' }).click();
    const inviteDialog = adaPage.locator('.invite-dialog');
    await inviteDialog.waitFor();
    const copyLink = inviteDialog.locator('.invite-copy-link');
    await adaPage.waitForFunction(
      () => !(document.querySelector('.invite-copy-link') as HTMLButtonElement | null)?.disabled,
    );
    const code = (await inviteDialog.locator('.invite-card-code').textContent())!.trim();
    const shownLink = (await inviteDialog.locator('.invite-card-link').textContent())!.trim();
    assert.match(shownLink, new RegExp(`^https?://[^/]+/en/invite/${code}$`));
    await copyLink.click();
    await inviteDialog.locator('.invite-copy-link', { hasText: 'Copied' }).waitFor();
    const copiedLink = await adaPage.evaluate(() => navigator.clipboard.readText());
    assert.equal(copiedLink, shownLink);
    await inviteDialog.locator('.invite-copy-code').click();
    await inviteDialog.locator('.invite-copy-code', { hasText: 'Copied' }).waitFor();
    assert.equal(await adaPage.evaluate(() => navigator.clipboard.readText()), code);
    await inviteDialog.locator('button', { hasText: 'Close window' }).click();
    await inviteDialog.waitFor({ state: 'detached' });

    // Bob pastes the link into the join tab.
    await bobPage.evaluate((text) => navigator.clipboard.writeText(text), copiedLink);
    await bobPage.locator('.server-rail-add').click();
    const joinDialog = bobPage.locator('.create-server-dialog');
    await joinDialog.locator('.create-server-tab', { hasText: 'Join' }).click();
    assert.equal(await joinDialog.locator('.server-dialog-title').textContent(), 'Join a server');
    const codeInput = joinDialog.locator('input.server-dialog-input');
    await codeInput.focus();
    await bobPage.keyboard.press('ControlOrMeta+V');
    assert.equal(await codeInput.inputValue(), copiedLink);
    const joinRequests: string[] = [];
    bobPage.on('request', (request) => {
      if (request.method() === 'POST' && request.url().includes('/api/invites/')) {
        joinRequests.push(new URL(request.url()).pathname);
      }
    });
    await joinDialog.locator('button[type=submit]').click();
    await joinDialog.waitFor({ state: 'detached' });
    assert.deepEqual(joinRequests, [`/api/invites/${code}/join`]);
    const bobButton = bobPage.locator(`.server-rail-button[aria-label="${name}"]`);
    await bobButton.waitFor();
    const members = await api<{ userId: string }[]>(ada, 'GET', `/servers/${created.id}/members`);
    assert.ok(
      members.some((member) => member.userId === bob.user.id),
      'bob is a member after joining',
    );

    // Deleting needs the exact name; a different letter case is refused.
    const deletes: string[] = [];
    adaPage.on('request', (request) => {
      if (request.method() === 'DELETE' && request.url().endsWith(`/servers/${created.id}`)) {
        deletes.push(request.url());
      }
    });
    await adaPage.locator('.channel-sidebar-server').click();
    await adaPage.locator('.server-menu .popup-menu-item', { hasText: 'Delete server' }).click();
    const confirm = adaPage.locator('.server-confirm-dialog');
    await confirm.waitFor();
    assert.equal(
      await confirm.locator('.server-dialog-title').textContent(),
      'Delete confirmation',
    );
    const typed = confirm.locator('input.server-dialog-input');
    assert.equal(await typed.getAttribute('placeholder'), name);
    const deleteButton = confirm.locator('.server-confirm-submit');
    assert.equal(await deleteButton.isDisabled(), true);
    await typed.fill(name.toLowerCase());
    assert.equal(await deleteButton.isDisabled(), true, 'a wrong-case name keeps it disabled');
    await typed.press('Enter');
    await adaPage.waitForTimeout(300);
    assert.equal(await confirm.count(), 1, 'Enter with a wrong-case name does not confirm');
    assert.equal(deletes.length, 0);
    assert.ok((await api<ServerRecord[]>(ada, 'GET', '/servers')).some((s) => s.id === created.id));

    await typed.fill(name);
    assert.equal(await deleteButton.isDisabled(), false);
    await deleteButton.click();
    await confirm.waitFor({ state: 'detached' });
    assert.equal(deletes.length, 1);
    await adaPage.locator('.toast-message', { hasText: 'Server deleted' }).waitFor();
    await adaButton.waitFor({ state: 'detached' });
    await bobButton.waitFor({ state: 'detached', timeout: 10000 });
    assert.equal(
      (await api<ServerRecord[]>(bob, 'GET', '/servers')).some((s) => s.id === created.id),
      false,
    );
  });

  test('the layout endpoint refuses incomplete or invented layouts and changes nothing', async () => {
    const { tree } = await idsOf(tableLab.id);
    const valid: LayoutBody = {
      categories: tree.categories.map(({ id, position }) => ({ id, position })),
      channels: tree.channels.map(({ id, categoryId, position }) => ({ id, categoryId, position })),
    };
    const [firstCategory, secondCategory] = valid.categories;
    const [firstChannel, secondChannel] = valid.channels;
    assert.ok(firstCategory && secondCategory && firstChannel && secondChannel);

    async function put(grant: Grant, body: unknown) {
      const response = await fetch(`${service.origin}/api/servers/${tableLab.id}/channels/layout`, {
        method: 'PUT',
        headers: {
          Authorization: `Bearer ${grant.accessToken}`,
          'Content-Type': 'application/json',
        },
        body: JSON.stringify(body),
      });
      const text = await response.text();
      return {
        status: response.status,
        body: (text ? JSON.parse(text) : {}) as {
          code?: string;
          message?: string;
          metadata?: { reason?: string };
        },
      };
    }

    const cases: { label: string; body: unknown; reason: string }[] = [
      {
        label: 'a channel left out',
        body: { ...valid, channels: valid.channels.slice(1) },
        reason: 'omitted',
      },
      {
        label: 'a category left out',
        body: { ...valid, categories: valid.categories.slice(1) },
        reason: 'omitted',
      },
      { label: 'no categories list', body: { channels: valid.channels }, reason: 'missing' },
      {
        label: 'a channel named twice',
        body: { ...valid, channels: [...valid.channels, { ...firstChannel, position: 99 }] },
        reason: 'duplicate',
      },
      {
        label: 'a category named twice',
        body: { ...valid, categories: [...valid.categories, firstCategory] },
        reason: 'duplicate',
      },
      {
        label: 'an invented channel',
        body: {
          ...valid,
          channels: [...valid.channels, { id: randomUUID(), categoryId: null, position: 9 }],
        },
        reason: 'unknown',
      },
      {
        label: 'an invented category',
        body: { ...valid, categories: [...valid.categories, { id: randomUUID(), position: 9 }] },
        reason: 'unknown',
      },
      {
        label: 'a category inside another category',
        body: {
          ...valid,
          categories: [
            { ...firstCategory, categoryId: secondCategory.id },
            ...valid.categories.slice(1),
          ],
        },
        reason: 'nested',
      },
      {
        label: 'a category placed as a channel',
        body: {
          ...valid,
          channels: [...valid.channels, { id: firstCategory.id, categoryId: null, position: 7 }],
        },
        reason: 'nested',
      },
      {
        label: 'a channel inside a channel',
        body: {
          ...valid,
          channels: [{ ...firstChannel, categoryId: secondChannel.id }, ...valid.channels.slice(1)],
        },
        reason: 'parent_unknown',
      },
      {
        label: 'a negative position',
        body: {
          ...valid,
          channels: [{ ...firstChannel, position: -1 }, ...valid.channels.slice(1)],
        },
        reason: 'position',
      },
    ];

    for (const entry of cases) {
      const answer = await put(ada, entry.body);
      assert.equal(answer.status, 400, entry.label);
      assert.equal(answer.body.code, 'servers.layout_invalid', entry.label);
      assert.equal(answer.body.metadata?.reason, entry.reason, entry.label);
      assert.ok(answer.body.message, `${entry.label}: a message is given`);
      const now = await serviceTree(service.origin, ada, tableLab.id);
      assert.deepEqual(now.channels, tree.channels, `${entry.label}: channels unchanged`);
      assert.deepEqual(now.categories, tree.categories, `${entry.label}: categories unchanged`);
    }

    // A member without the channel order right is refused even a valid layout.
    const reversed: LayoutBody = {
      categories: valid.categories.map((category, i) => ({
        ...category,
        position: valid.categories.length - i,
      })),
      channels: valid.channels,
    };
    const refused = await put(bob, reversed);
    assert.equal(refused.status, 403);
    assert.equal(refused.body.code, 'servers.forbidden');
    assert.deepEqual(
      (await serviceTree(service.origin, ada, tableLab.id)).categories,
      tree.categories,
    );

    // The same layout from the owner is taken, which shows the refusals were about their faults.
    const taken = await put(ada, reversed);
    assert.equal(taken.status, 204);
    const changed = await serviceTree(service.origin, ada, tableLab.id);
    assert.notDeepEqual(changed.shape.top, tree.shape.top);
  });
});
