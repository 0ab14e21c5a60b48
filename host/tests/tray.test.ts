// The tray menu of the real host, offscreen: no tray icon exists there, so
// the menu is driven through the test control socket.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  invokeInPage,
  openControlledHost,
  recordedEvents,
  recordEvents,
  type ControlledHost,
} from './session';

interface TrayState {
  presenceMenuEnabled: boolean;
  items: Record<string, { enabled: boolean; checked: boolean }>;
}

function checkedItems(state: TrayState): string[] {
  return Object.entries(state.items)
    .filter(([, item]) => item.checked)
    .map(([id]) => id);
}

describe('tray menu', () => {
  let host: ControlledHost;
  before(async () => {
    host = await openControlledHost();
    await recordEvents(host.page, 'murvane://tray-action');
  });
  after(async () => {
    await host.close();
  });

  test('starts signed out with online checked', async () => {
    const state = await host.control.send<TrayState>('tray-state');
    assert.equal(state.presenceMenuEnabled, false);
    assert.equal(state.items.logout?.enabled, false);
    assert.equal(state.items.show?.enabled, true);
    assert.equal(state.items.quit?.enabled, true);
    assert.deepEqual(checkedItems(state), ['presence_online']);
  });

  test('sync follows the session; an unknown presence checks online', async () => {
    assert.deepEqual(
      await invokeInPage(host.page, 'sync_tray_menu_state', {
        isAuthenticated: true,
        presencePreference: 'dnd',
      }),
      { ok: null },
    );
    let state = await host.control.send<TrayState>('tray-state');
    assert.equal(state.presenceMenuEnabled, true);
    assert.equal(state.items.logout?.enabled, true);
    assert.deepEqual(checkedItems(state), ['presence_dnd']);

    assert.deepEqual(
      await invokeInPage(host.page, 'sync_tray_menu_state', {
        isAuthenticated: true,
        presencePreference: 'invisible',
      }),
      { ok: null },
    );
    state = await host.control.send<TrayState>('tray-state');
    assert.deepEqual(checkedItems(state), ['presence_online']);
    await host.run.waitForLog(/unknown presence preference received: "invisible"/);

    // Signed out: disabled, but the checked item still follows the preference.
    await invokeInPage(host.page, 'sync_tray_menu_state', {
      isAuthenticated: false,
      presencePreference: 'idle',
    });
    state = await host.control.send<TrayState>('tray-state');
    assert.equal(state.presenceMenuEnabled, false);
    assert.equal(state.items.logout?.enabled, false);
    assert.deepEqual(checkedItems(state), ['presence_idle']);
  });

  test('the bridge rejects malformed sync calls before they run', async () => {
    const before = await host.control.send<TrayState>('tray-state');
    for (const args of [
      { isAuthenticated: true },
      { isAuthenticated: 'yes', presencePreference: 'dnd' },
      { isAuthenticated: true, presencePreference: null },
    ]) {
      const outcome = await invokeInPage(host.page, 'sync_tray_menu_state', args);
      assert.match(String(outcome.rejected), /^invalid arguments for command sync_tray_menu_state/);
    }
    assert.deepEqual(await host.control.send<TrayState>('tray-state'), before);
  });

  test('menu clicks reach the page as tray actions, in order', async () => {
    await invokeInPage(host.page, 'sync_tray_menu_state', {
      isAuthenticated: true,
      presencePreference: 'online',
    });
    assert.deepEqual(await host.control.send('tray-click logout'), { ok: true });
    assert.deepEqual(await host.control.send('tray-click presence_dnd'), { ok: true });
    // Choosing the checked item again keeps it checked.
    assert.deepEqual(await host.control.send('tray-click presence_dnd'), { ok: true });
    assert.deepEqual(await host.control.send('tray-click nonsense'), {
      error: 'no such tray item',
    });
    await host.page.waitFor("window.__events['murvane://tray-action'].length >= 3");
    assert.deepEqual(await recordedEvents(host.page, 'murvane://tray-action'), [
      '{"kind":"logout","presence":null}',
      '{"kind":"setPresence","presence":"dnd"}',
      '{"kind":"setPresence","presence":"dnd"}',
    ]);
    const state = await host.control.send<TrayState>('tray-state');
    assert.deepEqual(checkedItems(state), ['presence_dnd']);
  });

  test('a primary click on the icon hides and shows the window', async () => {
    assert.deepEqual(await host.control.send('window-state'), { visible: true, minimized: false });
    await host.control.send('tray-icon-click');
    assert.deepEqual(await host.control.send('window-state'), { visible: false, minimized: false });
    await host.page.waitFor("document.visibilityState === 'hidden'");
    await host.control.send('tray-icon-click');
    assert.deepEqual(await host.control.send('window-state'), { visible: true, minimized: false });
    await host.control.send('tray-click show');
    assert.deepEqual(await host.control.send('window-state'), { visible: true, minimized: false });
  });

  test('with a tray, closing from the title bar hides the window; the tray brings it back', async () => {
    await host.control.send('assume-system-tray');
    await host.page.click('.desktop-titlebar-control.is-close');
    await host.run.waitForLog(/\[murvane\] window hidden: close requested/);
    assert.deepEqual(await host.control.send('window-state'), { visible: false, minimized: false });
    await host.page.waitFor("document.visibilityState === 'hidden'");
    await host.control.send('tray-click show');
    assert.deepEqual(await host.control.send('window-state'), { visible: true, minimized: false });
  });
});

describe('tray quit', () => {
  test('ends the process with code 0', async () => {
    const host = await openControlledHost();
    try {
      await host.control.send('tray-click quit');
      assert.equal(await host.run.exited, 0);
      assert.ok(host.run.log.includes('[murvane] quitting: tray menu'));
    } finally {
      await host.close();
    }
  });
});

describe('host-shell operations', () => {
  let host: ControlledHost;
  before(async () => {
    host = await openControlledHost();
  });
  after(async () => {
    await host.close();
  });

  test('the updater commands report a release manifest they cannot read', async () => {
    // Nothing serves a manifest at this build's endpoint during the tests.
    assert.deepEqual(await invokeInPage(host.page, 'check_for_app_update'), {
      rejected: 'Güncelleme kontrolü yapılamadı.',
    });
    assert.deepEqual(await invokeInPage(host.page, 'install_app_update'), {
      rejected: 'Güncelleme bilgisi alınamadı.',
    });
  });

  test('window queries and focus operations answer', async () => {
    const result = await host.page.evaluate<unknown>(`(async () => {
      const host = window.__MURVANE_HOST__;
      await host.invoke('window_minimize');
      const minimized = await host.invoke('window_is_minimized');
      await host.invoke('window_unminimize');
      await host.invoke('window_show');
      await host.invoke('window_set_focus');
      await host.invoke('window_request_user_attention');
      return {
        minimized,
        after: await host.invoke('window_is_minimized'),
        visible: await host.invoke('window_is_visible'),
        focusedType: typeof (await host.invoke('window_is_focused')),
      };
    })()`);
    assert.deepEqual(result, {
      minimized: true,
      after: false,
      visible: true,
      focusedType: 'boolean',
    });
  });

  test('global shortcuts say so where the session cannot grab keys', async () => {
    // Offscreen, as on a Wayland session, there is no X root window.
    assert.deepEqual(await invokeInPage(host.page, 'global_shortcut_supported'), { ok: false });
    assert.deepEqual(
      await invokeInPage(host.page, 'global_shortcut_register', { shortcut: 'Alt+Shift+V' }),
      { rejected: 'Bu masaüstünde genel kısayollar desteklenmiyor.' },
    );
  });
});
