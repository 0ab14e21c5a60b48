// murvane: links: the links of the first start, and a later start handing its
// link to the running instance.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { makeHome, startHost } from './host-process';
import { invokeInPage, openControlledHost, recordedEvents, recordEvents } from './session';

test('a second start hands its link to the running instance and ends', async () => {
  const home = makeHome();
  const host = await openControlledHost({ home, args: ['murvane://AUTH?code=%20abc%20'] });
  try {
    assert.deepEqual(await invokeInPage(host.page, 'deep_link_get_current'), {
      ok: ['murvane://AUTH?code=%20abc%20'],
    });
    await recordEvents(host.page, 'deep-link://new-url');
    await host.control.send('tray-icon-click');
    assert.deepEqual(await host.control.send('window-state'), { visible: false, minimized: false });

    const second = await startHost(home.dir, ['murvane://invite/XyZ', '--hidden']);
    assert.equal(await second.exited, 0);
    assert.ok(
      second.log.includes('[murvane] deep links: handed 1 link(s) to the running instance'),
    );
    assert.ok(!second.log.some((line) => line.includes('page ready')));

    await host.page.waitFor("window.__events['deep-link://new-url'].length === 1");
    assert.deepEqual(await recordedEvents(host.page, 'deep-link://new-url'), [
      '{"urls":["murvane://invite/XyZ"]}',
    ]);
    // The running instance comes to the front.
    assert.deepEqual(await host.control.send('window-state'), { visible: true, minimized: false });

    // A start without a link only brings the window back.
    const third = await startHost(home.dir, []);
    assert.equal(await third.exited, 0);
    await host.run.waitForLog(/a later start handed over 0 link\(s\)/);
    assert.equal((await recordedEvents(host.page, 'deep-link://new-url')).length, 1);
  } finally {
    await host.close();
    home.remove();
  }
});

test('the scheme is registered with a desktop entry', async () => {
  const home = makeHome();
  const applications = join(home.dir, 'data', 'applications');
  // An entry left by an earlier version under a doubled suffix.
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'app.murvane.desktop.desktop'), '[Desktop Entry]\n');
  const host = await openControlledHost({ home });
  try {
    const entry = readFileSync(join(applications, 'app.murvane.desktop'), 'utf8');
    assert.ok(!existsSync(join(applications, 'app.murvane.desktop.desktop')));
    assert.match(entry, /^MimeType=x-scheme-handler\/murvane;$/m);
    assert.match(entry, /^Exec="\/.+\/murvane" %u$/m);
    await host.run.waitForLog(/deep links: (registered as the handler|xdg-mime)/);
    assert.deepEqual(await invokeInPage(host.page, 'deep_link_get_current'), { ok: [] });
  } finally {
    await host.close();
    home.remove();
  }
});

test('a stale socket from a crashed instance does not stop the start', async () => {
  const home = makeHome();
  try {
    const first = await startHost(home.dir, []);
    await first.waitForLog(/page ready/);
    first.child.kill('SIGKILL');
    await first.exited;
    const second = await openControlledHost({ home });
    assert.ok(second.run.log.includes('[murvane] deep links: this is the running instance'));
    await second.close();
  } finally {
    home.remove();
  }
});
