// The tray's sign-out item ends the client's session: the stored session is
// removed, the sign-in page comes back and the menu follows the client.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { openControlledHost, type ControlledHost } from './session';

interface TrayState {
  presenceMenuEnabled: boolean;
  items: Record<string, { enabled: boolean; checked: boolean }>;
}

const STORED_USER = {
  id: '9b2f0a51-0d3c-4b8e-9d1f-2a6c5e7b8c90',
  username: 'traytester',
  displayName: 'Tray Tester',
  email: 'traytester@example.test',
  status: 'online',
};

describe('signing out from the tray', () => {
  let host: ControlledHost;
  before(async () => {
    host = await openControlledHost();
  });
  after(async () => {
    await host.close();
  });

  async function trayState(): Promise<TrayState> {
    return host.control.send<TrayState>('tray-state');
  }

  async function waitForTray(predicate: (state: TrayState) => boolean): Promise<TrayState> {
    const deadline = Date.now() + 15_000;
    for (;;) {
      const state = await trayState();
      if (predicate(state)) return state;
      if (Date.now() > deadline) throw new Error(`tray never matched: ${JSON.stringify(state)}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  test('a stored session is signed out by the tray item', async () => {
    await host.page.waitFor("document.querySelector('.auth-layout')");
    // A session as sign-in leaves it; no service is needed to end it, since
    // the orderly sign-out makes no request.
    await host.page.evaluate(`(() => {
      localStorage.setItem('accessToken', 'stored-access-token');
      localStorage.setItem('refreshToken', 'stored-refresh-token');
      localStorage.setItem('user', ${JSON.stringify(JSON.stringify(STORED_USER))});
      localStorage.setItem('presencePreference', 'dnd');
      setTimeout(() => location.reload(), 0);
      return true;
    })()`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await host.page.waitFor(
      "document.readyState === 'complete' && !document.querySelector('.auth-layout') && document.querySelector('#root > *')",
    );
    const signedIn = await waitForTray((state) => state.items.logout?.enabled === true);
    assert.equal(signedIn.presenceMenuEnabled, true);
    assert.equal(signedIn.items.presence_dnd?.checked, true);

    assert.deepEqual(await host.control.send('tray-click logout'), { ok: true });
    await host.page.waitFor("document.querySelector('.auth-layout')");
    const stored = await host.page.evaluate<(string | null)[]>(
      "['accessToken', 'refreshToken', 'user', 'presencePreference'].map((key) => localStorage.getItem(key))",
    );
    assert.deepEqual(stored, [null, null, null, null]);
    const signedOut = await waitForTray((state) => state.items.logout?.enabled === false);
    assert.equal(signedOut.presenceMenuEnabled, false);
    assert.equal(signedOut.items.presence_online?.checked, true);
  });
});
