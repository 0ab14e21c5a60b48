// Desktop notifications through a real notification daemon on the session
// bus: what the host sends is watched with dbus-monitor, and the daemon's
// own action brings the hidden window back and reaches the page.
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

describe('desktop notifications', () => {
  let session: DesktopSession;
  let host: ControlledHost;
  const monitored: string[] = [];

  before(async () => {
    session = await startDesktopSession();
    const monitor = session.spawn('dbus-monitor', [
      "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
    ]);
    monitor.stdout!.setEncoding('utf8');
    monitor.stdout!.on('data', (chunk: string) => monitored.push(chunk));
    // Started hidden, as a start at login does.
    host = await openControlledHost({
      args: ['--hidden'],
      env: { ...session.env, QT_QPA_PLATFORM: 'xcb' },
    });
  });
  after(async () => {
    await host?.close();
    await session?.close();
  });

  async function dunst(...args: string[]): Promise<string> {
    const { stdout } = await run('dunstctl', args, { env: { ...process.env, ...session.env } });
    return stdout.trim();
  }

  async function waitFor<T>(probe: () => Promise<T | undefined>, what: string): Promise<T> {
    const deadline = Date.now() + 15_000;
    for (;;) {
      const value = await probe();
      if (value !== undefined) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  test('a notification reaches the daemon and its open action brings the window back', async () => {
    assert.deepEqual(await invokeInPage(host.page, 'notification_permission_granted'), {
      ok: true,
    });
    assert.deepEqual(
      await invokeInPage(host.page, 'notification_register_action_types', {
        types: [
          {
            id: 'murvane-notification-actions',
            actions: [{ id: 'open-notification', title: 'Aç' }],
          },
        ],
      }),
      { ok: null },
    );
    await recordEvents(host.page, 'murvane://notification-action');
    const extra = { kind: 'notification', notificationId: 'n-1', channelId: 'c-1' };
    assert.deepEqual(
      await invokeInPage(host.page, 'notification_show', {
        title: 'Ada · Makers',
        body: '#general: <b>hi</b> & bye',
        actionTypeId: 'murvane-notification-actions',
        autoCancel: true,
        extra,
      }),
      { ok: null },
    );

    const call = await waitFor(async () => {
      const text = monitored.join('');
      return text.includes('Ada · Makers') ? text : undefined;
    }, 'the Notify call');
    // Title, escaped body and the open action, as the daemon received them.
    assert.match(call, /string "Ada · Makers"/);
    assert.match(call, /string "#general: &lt;b&gt;hi&lt;\/b&gt; &amp; bye"/);
    assert.match(call, /string "open-notification"\s+string "Aç"/);
    assert.equal(await dunst('count', 'displayed'), '1');
    assert.deepEqual(await host.control.send('window-state'), { visible: false, minimized: false });

    await dunst('action', '0');
    const events = await waitFor(async () => {
      const seen = await recordedEvents(host.page, 'murvane://notification-action');
      return seen.length > 0 ? seen : undefined;
    }, 'the action event');
    assert.deepEqual(
      events.map((event) => JSON.parse(event) as unknown),
      [{ actionId: 'open-notification', actionTypeId: 'murvane-notification-actions', extra }],
    );
    assert.deepEqual(await host.control.send('window-state'), { visible: true, minimized: false });
  });

  test('bad requests are refused and show nothing', async () => {
    const before = monitored.join('').split('member=Notify').length;
    for (const [args, text] of [
      [
        { title: 'x', body: 'y', actionTypeId: 'unknown', autoCancel: true, extra: {} },
        'unknown action type',
      ],
      [{ title: 5, body: 'y', actionTypeId: null, autoCancel: true, extra: {} }, undefined],
    ] as const) {
      const outcome = await invokeInPage(host.page, 'notification_show', args);
      assert.ok(outcome.rejected !== undefined, JSON.stringify(outcome));
      if (text) assert.equal(outcome.rejected, text);
    }
    assert.equal(monitored.join('').split('member=Notify').length, before);
  });
});
