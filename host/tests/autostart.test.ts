// Start at login through the XDG autostart convention: enabling writes an
// entry that starts this executable with --hidden, disabling removes it, and
// the state read back is the file's.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { hostBinary } from './host-process';
import { invokeInPage, openControlledHost, type ControlledHost } from './session';

describe('start at login', () => {
  let host: ControlledHost;
  let entry: string;
  before(async () => {
    host = await openControlledHost();
    entry = join(host.home.dir, 'config', 'autostart', 'app.murvane.desktop.desktop');
  });
  after(async () => {
    await host.close();
  });

  const enabled = () => invokeInPage<boolean>(host.page, 'autostart_is_enabled');

  test('enable writes the entry, disable removes it, the state is read from the file', async () => {
    assert.deepEqual(await enabled(), { ok: false });

    assert.deepEqual(await invokeInPage(host.page, 'autostart_enable'), { ok: null });
    const text = readFileSync(entry, 'utf8');
    assert.match(text, /^\[Desktop Entry\]$/m);
    assert.ok(text.includes(`\nExec="${hostBinary}" --hidden\n`), text);
    assert.deepEqual(await enabled(), { ok: true });

    // An entry the desktop session would skip is reported as off.
    writeFileSync(entry, `${text}Hidden=true\n`);
    assert.deepEqual(await enabled(), { ok: false });

    assert.deepEqual(await invokeInPage(host.page, 'autostart_disable'), { ok: null });
    assert.equal(existsSync(entry), false);
    assert.deepEqual(await enabled(), { ok: false });
    // Disabling twice is not an error.
    assert.deepEqual(await invokeInPage(host.page, 'autostart_disable'), { ok: null });
  });
});
