// The global push-to-talk shortcut under a virtual X display: key presses
// sent with xdotool while the application's window is hidden reach the page
// as presses and releases in order, and a changed shortcut lets go of the
// old key.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { startDesktopSession, type DesktopSession } from './desktop-session';
import {
  invokeInPage,
  openControlledHost,
  recordedEvents,
  recordEvents,
  type ControlledHost,
} from './session';

const run = promisify(execFile);
const EVENT = 'murvane://global-shortcut';
const STORED_USER = {
  id: '6f1c2d3e-4b5a-4c6d-8e7f-9a0b1c2d3e4f',
  username: 'ptttester',
  displayName: 'PTT Tester',
  email: 'ptttester@example.test',
  status: 'online',
};

describe('global push-to-talk shortcut', () => {
  let session: DesktopSession;
  let host: ControlledHost;

  before(async () => {
    session = await startDesktopSession();
    host = await openControlledHost({
      args: ['--hidden'],
      env: { ...session.env, QT_QPA_PLATFORM: 'xcb' },
    });
    await recordEvents(host.page, EVENT);
  });
  after(async () => {
    await host?.close();
    await session?.close();
  });

  async function xdotool(...args: string[]): Promise<void> {
    await run('xdotool', args, { env: { ...process.env, ...session.env } });
  }

  async function eventsAfter(count: number): Promise<{ shortcut: string; state: string }[]> {
    const deadline = Date.now() + 10_000;
    for (;;) {
      const seen = await recordedEvents(host.page, EVENT);
      if (seen.length >= count) return seen.map((line) => JSON.parse(line));
      if (Date.now() > deadline) throw new Error(`only ${seen.length} shortcut events`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  test('presses and releases of the grabbed keys arrive in order', async () => {
    assert.deepEqual(await invokeInPage(host.page, 'global_shortcut_supported'), { ok: true });
    assert.deepEqual(
      await invokeInPage(host.page, 'global_shortcut_register', { shortcut: 'Alt+Shift+V' }),
      { ok: null },
    );
    assert.deepEqual(
      await invokeInPage(host.page, 'global_shortcut_is_registered', { shortcut: 'Alt+Shift+V' }),
      { ok: true },
    );
    await xdotool('keydown', 'alt+shift+v');
    await xdotool('keyup', 'alt+shift+v');
    await xdotool('keydown', 'alt+shift+v');
    await xdotool('keyup', 'alt+shift+v');
    // Without the modifiers the key is not the shortcut.
    await xdotool('key', 'v');
    const events = await eventsAfter(4);
    assert.deepEqual(
      events.map((event) => `${event.shortcut} ${event.state}`),
      [
        'Alt+Shift+V Pressed',
        'Alt+Shift+V Released',
        'Alt+Shift+V Pressed',
        'Alt+Shift+V Released',
      ],
    );
  });

  test('changing the shortcut releases the old grab', async () => {
    const before = (await recordedEvents(host.page, EVENT)).length;
    assert.deepEqual(
      await invokeInPage(host.page, 'global_shortcut_unregister', { shortcut: 'Alt+Shift+V' }),
      { ok: null },
    );
    assert.deepEqual(
      await invokeInPage(host.page, 'global_shortcut_register', {
        shortcut: 'CommandOrControl+F8',
      }),
      { ok: null },
    );
    await xdotool('key', 'alt+shift+v');
    await xdotool('key', 'ctrl+F8');
    const events = (await eventsAfter(before + 2)).slice(before);
    assert.deepEqual(
      events.map((event) => `${event.shortcut} ${event.state}`),
      ['CommandOrControl+F8 Pressed', 'CommandOrControl+F8 Released'],
    );
    assert.deepEqual(
      await invokeInPage(host.page, 'global_shortcut_is_registered', { shortcut: 'Alt+Shift+V' }),
      { ok: false },
    );
  });

  test('the signed-in client registers the shortcut of its settings', async () => {
    // A stored session and push-to-talk settings, as the settings window
    // leaves them; no service is needed for the shortcut.
    await host.page.evaluate(`(() => {
      localStorage.setItem('accessToken', 'stored-access-token');
      localStorage.setItem('refreshToken', 'stored-refresh-token');
      localStorage.setItem('user', ${JSON.stringify(JSON.stringify(STORED_USER))});
      localStorage.setItem('murvane-settings', ${JSON.stringify(
        JSON.stringify({
          state: { voiceActivationMode: 'push-to-talk', pushToTalkShortcut: 'CommandOrControl+F9' },
          version: 0,
        }),
      )});
      setTimeout(() => location.reload(), 0);
      return true;
    })()`);
    await host.run.waitForLog(/global shortcut registered: CommandOrControl\+F9/);
    assert.deepEqual(
      await invokeInPage(host.page, 'global_shortcut_is_registered', {
        shortcut: 'CommandOrControl+F9',
      }),
      { ok: true },
    );
  });

  test('texts the grab cannot take are refused with the reason', async () => {
    for (const [shortcut, reason] of [
      ['Alt+Shift', 'the shortcut has no key besides its modifiers'],
      ['Ctrl+F30', "the key 'F30' cannot be a global shortcut"],
    ]) {
      assert.deepEqual(await invokeInPage(host.page, 'global_shortcut_register', { shortcut }), {
        rejected: reason,
      });
    }
  });
});
