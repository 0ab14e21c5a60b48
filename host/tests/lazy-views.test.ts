// Views that the first screen does not draw come in their own files, which
// the desktop program serves from its compiled-in assets: the settings window
// opens with no service and no network at all.
import assert from 'node:assert/strict';
import { createConnection } from 'node:net';
import { after, before, describe, test } from 'node:test';

import { openControlledHost, type ControlledHost } from './session';

const STORED_USER = {
  id: '3c1d7e52-8a4b-4f0e-9b6c-1d2e3f4a5b6c',
  username: 'offlineuser',
  displayName: 'Offline User',
  email: 'offlineuser@example.test',
  status: 'online',
};

/** Whether something answers at the service origin compiled into the program. */
function serviceOriginAnswers(): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = createConnection({ host: '127.0.0.1', port: 8787 });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

describe('lazily loaded views in the desktop program', () => {
  let host: ControlledHost;
  before(async () => {
    // The test is about having no service: a stored session stays signed in
    // only while its service cannot be reached to refuse it.
    assert.equal(await serviceOriginAnswers(), false, 'port 8787 must be free for this test');
    host = await openControlledHost();
  });
  after(async () => {
    await host.close();
  });

  test('the settings window opens offline from the compiled-in assets', async () => {
    const { page } = host;
    await page.waitFor("document.querySelector('.auth-layout')");
    // A stored session shows the application page; the service it names is
    // not running, so every request to it fails.
    await page.evaluate(`(() => {
      localStorage.setItem('accessToken', 'stored-access-token');
      localStorage.setItem('refreshToken', 'stored-refresh-token');
      localStorage.setItem('user', ${JSON.stringify(JSON.stringify(STORED_USER))});
      setTimeout(() => location.reload(), 0);
      return true;
    })()`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.waitFor(
      "document.readyState === 'complete' && document.querySelector('.settings-dock-settings')",
    );
    const firstScreenScripts = await page.evaluate<string[]>(
      '[...document.scripts].map((script) => script.src).filter(Boolean)',
    );
    // The window's code is not part of what the first screen loads.
    assert.ok(
      !firstScreenScripts.some((src) => /SettingsModal/.test(src)),
      `the first screen's scripts include the settings window: ${firstScreenScripts.join(', ')}`,
    );

    await page.click('.settings-dock-settings');
    await page.waitFor("document.querySelector('.settings-modal-shell[role=dialog]')");
    // The window's file brings its own style sheet, which the loader links
    // into the page; it came from the program's own origin.
    const sheet = await page.evaluate<{ href: string; rules: number } | null>(`(() => {
      const link = document.querySelector('link[rel=stylesheet][href*="SettingsModal"]');
      return link && link.sheet ? { href: link.href, rules: link.sheet.cssRules.length } : null;
    })()`);
    const origin = await page.evaluate<string>('location.origin');
    assert.ok(sheet, 'the settings window came without its style sheet');
    assert.ok(sheet.href.startsWith(`${origin}/`), `${sheet.href} is not on ${origin}`);
    assert.ok(sheet.rules > 0, 'the settings window style sheet is empty');
    // Drawn with its own styles: the shell of the window is laid out as a panel.
    const width = await page.evaluate<number>(
      "document.querySelector('.settings-modal-shell').getBoundingClientRect().width",
    );
    assert.ok(width > 300, `the settings window is ${width} px wide`);
  });
});
