// A mention through the whole desktop path: the real service sends the
// notification over the hub, the client inside the hidden window offers it,
// the host hands it to a real notification daemon (dunst on a private
// session bus, watched with dbus-monitor), and the daemon's open action
// brings the window back on the mentioned message. The desktop build talks
// to the service at its compiled-in origin, 127.0.0.1:8787.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { apiCall, registerAccount, sharedServer, type Grant } from '../../e2e/support/accounts';
import { startService, type RunningService } from '../../e2e/support/service';
import { startDesktopSession, type DesktopSession } from './desktop-session';
import { openControlledHost, type ControlledHost } from './session';

const run = promisify(execFile);

describe('a mention as a desktop notification', () => {
  let session: DesktopSession;
  let service: RunningService;
  let host: ControlledHost;
  let ada: Grant;
  let bob: Grant;
  let channels: Record<string, string>;
  const monitored: string[] = [];
  const notifyCalls = () => monitored.join('').split('member=Notify').length - 1;

  before(async () => {
    session = await startDesktopSession();
    service = await startService({ port: 8787 });
    const suffix = Date.now().toString(36).slice(-5);
    ada = await registerAccount(service.origin, `ada${suffix}`);
    bob = await registerAccount(service.origin, `bob${suffix}`);
    const { server, general } = await sharedServer(service.origin, ada, [bob], 'Makers');
    const releases = await apiCall<{ id: string }>(
      service.origin,
      ada,
      'POST',
      `/servers/${server.id}/channels`,
      { name: 'releases', type: 'text' },
    );
    channels = { general: general.id, releases: releases.id };
    const monitor = session.spawn('dbus-monitor', [
      "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
    ]);
    monitor.stdout!.setEncoding('utf8');
    monitor.stdout!.on('data', (chunk: string) => monitored.push(chunk));
    host = await openControlledHost({
      args: ['--hidden'],
      env: { ...session.env, QT_QPA_PLATFORM: 'xcb' },
    });
    await host.page.evaluate(`(() => {
      localStorage.setItem('accessToken', ${JSON.stringify(bob.accessToken)});
      localStorage.setItem('refreshToken', ${JSON.stringify(bob.refreshToken)});
      localStorage.setItem('user', ${JSON.stringify(JSON.stringify(bob.user))});
      setTimeout(() => location.reload(), 0);
      return true;
    })()`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    // Signed in, the server loaded and the hub connected.
    await host.page.waitFor(
      "document.readyState === 'complete' && !document.querySelector('.auth-layout') && document.body.innerText.includes('Makers')",
      30_000,
    );
    await new Promise((resolve) => setTimeout(resolve, 3000));
  });
  after(async () => {
    await host?.close();
    await service?.stop();
    await session?.close();
  });

  async function waitUntil(probe: () => boolean | Promise<boolean>, what: string): Promise<void> {
    const deadline = Date.now() + 20_000;
    while (!(await probe())) {
      if (Date.now() > deadline) {
        throw new Error(`timed out waiting for ${what}:\n${host.run.log.join('\n')}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  test('a mention while the window is hidden shows one notification whose action opens the message', async () => {
    // A mention in the channel on screen counts as seen even in a hidden
    // window; the other channel's does not.
    const onScreen = await host.page.evaluate<string>(
      "document.querySelector('.channel-row.is-active')?.dataset.channelId ?? ''",
    );
    const [name, channelId] = Object.entries(channels).find(([, id]) => id !== onScreen)!;
    const message = await apiCall<{ id: string }>(
      service.origin,
      ada,
      'POST',
      `/channels/${channelId}/messages`,
      { content: `<@${bob.user.id}> the build is green` },
    );
    await waitUntil(() => notifyCalls() >= 1, 'the Notify call');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(notifyCalls(), 1);
    const call = monitored.join('');
    assert.ok(call.includes(`string "${ada.user.displayName} · Makers"`), call);
    assert.match(call, new RegExp(`string "#${name}: [^"]*the build is green"`));
    assert.match(call, /string "open-notification"\s+string "Aç"/);
    assert.deepEqual(await host.control.send('window-state'), { visible: false, minimized: false });

    await run('dunstctl', ['action', '0'], { env: { ...process.env, ...session.env } });
    await waitUntil(
      async () => ((await host.control.send('window-state')) as { visible: boolean }).visible,
      'the window',
    );
    await host.page.waitFor(`document.querySelector('[data-message-id="${message.id}"]')`, 20_000);
  });

  test('no notification while the window has the focus', async () => {
    await host.page.evaluate("window.__MURVANE_HOST__.invoke('window_set_focus', {})");
    await waitUntil(
      async () => (await host.page.evaluate<boolean>('document.hasFocus()')) === true,
      'the focus',
    );
    const onScreen = await host.page.evaluate<string>(
      "document.querySelector('.channel-row.is-active')?.dataset.channelId ?? ''",
    );
    const channelId = Object.values(channels).find((id) => id !== onScreen)!;
    const before = notifyCalls();
    await apiCall(service.origin, ada, 'POST', `/channels/${channelId}/messages`, {
      content: `<@${bob.user.id}> one more thing`,
    });
    // The client has the message (its channel turns unread) and has had
    // its chance to offer the notification.
    await host.page.waitFor(
      `document.querySelector('.channel-row.is-unread[data-channel-id="${channelId}"]')`,
      20_000,
    );
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(notifyCalls(), before);
  });
});
