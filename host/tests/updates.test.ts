// Signed updates end to end: the service publishes releases made by
// scripts/release.sh, the installed application finds one at start, shows
// its download, verifies it and restarts as the new version; archives that
// are tampered with, signed by another key or holding paths that leave their
// directory are refused after the download and the installation stays as it
// was.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { repoRoot, startService, type RunningService } from '../../e2e/support/service';
import type { CdpPage } from './cdp';
import { connectToPage, hostBinary, makeHome, startHost, type HostRun } from './host-process';

// The development key the host build generated for itself (host/CMakeLists.txt).
const devKeyDir =
  process.env.MURVANE_UPDATER_DEV_KEY_DIR ?? resolve(dirname(hostBinary), '../../updater-dev-key');
const secretKey = join(devKeyDir, 'murvane.key');

interface Progress {
  kind: string;
  version: string;
  contentLength: number | null;
  chunkLength: number | null;
  downloadedBytes: number | null;
}

// Records updater events and every text the update card shows, from the
// document's creation on, so nothing of a quick local download is missed.
const RECORDER = `(() => {
  window.__updaterEvents = [];
  window.__updateScreens = [];
  // Kept in the web view's storage too, which outlives a restart.
  const keep = () => localStorage.setItem('__updateLog',
    JSON.stringify({ events: window.__updaterEvents, screens: window.__updateScreens }));
  const attach = () => {
    if (!window.__MURVANE_HOST__) { setTimeout(attach, 5); return; }
    window.__MURVANE_HOST__.listen('murvane://updater-progress', (p) => {
      window.__updaterEvents.push(p);
      keep();
    });
  };
  attach();
  new MutationObserver(() => {
    const card = document.querySelector('.startup-update-card');
    if (!card) return;
    const fill = card.querySelector('.startup-update-progress-fill');
    const text = card.innerText.replace(/\\s+/g, ' ').trim() + ' | ' + (fill ? fill.className + ' ' + fill.style.width : '');
    const seen = window.__updateScreens;
    if (seen[seen.length - 1] !== text) {
      seen.push(text);
      keep();
    }
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
})();`;

function sh(command: string, args: string[], cwd = repoRoot): string {
  return execFileSync(command, args, { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

function sha256(file: string): string {
  return createHash('sha256').update(readFileSync(file)).digest('hex');
}

describe('application updates', () => {
  let scratch: string;
  let releases: string;
  let service: RunningService;
  let installRoot: string;
  let installed: string;
  let archive018: string;
  let home: ReturnType<typeof makeHome>;
  let host: HostRun;
  let page: CdpPage;

  // Makes a release of the built host with `version` into `out`.
  function release(version: string, out: string): string {
    sh('bash', [
      'scripts/release.sh',
      '--secret-key',
      secretKey,
      '--base-url',
      `${service.origin}/downloads/desktop`,
      '--out',
      out,
      '--version',
      version,
      '--notes',
      `Release ${version}`,
      '--host-binary',
      hostBinary,
    ]);
    return join(out, `murvane-${version}-linux-x86_64.tar.gz`);
  }

  function publish(manifest: unknown): void {
    writeFileSync(join(releases, 'latest.json'), JSON.stringify(manifest));
  }

  function manifestFor(file: string, signatureFile = `${file}.minisig`, version = '0.1.8') {
    const name = file.slice(file.lastIndexOf('/') + 1);
    if (dirname(file) !== releases) copyFileSync(file, join(releases, name));
    return {
      version,
      notes: `Release ${version}`,
      pub_date: '2026-12-16T20:00:00Z',
      platforms: {
        'linux-x86_64-dir': {
          url: `${service.origin}/downloads/desktop/${name}`,
          signature: readFileSync(signatureFile).toString('base64'),
        },
      },
    };
  }

  async function launch(): Promise<void> {
    host = await startHost(
      home.dir,
      [],
      { MURVANE_UPDATER_ENDPOINT: `${service.origin}/downloads/desktop/latest.json` },
      join(installed, 'murvane'),
    );
    await host.waitForLog(/page ready in \d+ ms/);
    page = await connectToPage(host);
    await page.send('Page.enable');
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: RECORDER });
  }

  // Polls the page, riding out the moments of a navigation when it cannot answer.
  async function pageWaitFor(expression: string, timeoutMs = 30_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const ok = await page.evaluate<boolean>(`Boolean(${expression})`).catch(() => false);
      if (ok) return;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((resolveWait) => setTimeout(resolveWait, 50));
    }
  }

  async function reload(): Promise<void> {
    await page.evaluate('window.__oldDocument = true');
    await page.send('Page.reload', { ignoreCache: true });
    await pageWaitFor(
      "!window.__oldDocument && document.readyState === 'complete' && window.__updaterEvents",
    );
  }

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'murvane-updates-'));
    releases = join(scratch, 'releases');
    mkdirSync(releases);
    service = await startService({ args: ['--releases-dir', releases] });
    // The installed application: 0.1.7 unpacked from its own release archive.
    const archive017 = release('0.1.7', join(scratch, 'old'));
    installRoot = join(scratch, 'apps');
    mkdirSync(installRoot);
    sh('tar', ['-xzf', archive017, '-C', installRoot]);
    installed = join(installRoot, 'murvane');
    archive018 = release('0.1.8', join(scratch, 'new'));
    home = makeHome();
    // Nothing is published yet: the check fails and lets the user in.
    await launch();
  });
  after(async () => {
    page?.close();
    await host?.stop();
    await service?.stop();
    home?.remove();
    rmSync(scratch, { recursive: true, force: true });
  });

  test('a failed check and a manifest for another platform let the user in', async () => {
    await host.waitForLog(/updater check failed: the manifest request answered with status 404/);
    await page.waitFor("document.querySelector('.auth-layout')");
    publish({
      version: '0.1.8',
      platforms: { 'darwin-x86_64': { url: 'https://example.test/a.tar.gz', signature: 'AAAA' } },
    });
    await reload();
    await host.waitForLog(
      /updater check failed: the manifest has no archive with a signature for /,
    );
    await pageWaitFor("document.querySelector('.auth-layout')");
    assert.deepEqual(await page.evaluate('window.__updaterEvents'), []);
  });

  const installedState = () => ({
    files: readdirSync(installRoot).sort(),
    program: sha256(join(installed, 'murvane')),
  });

  test('tampered, foreign-signed and escaping archives are refused after the download', async () => {
    const before = installedState();
    assert.deepEqual(before.files, ['murvane']);

    const tampered = join(scratch, 'tampered.tar.gz');
    const bytes = readFileSync(archive018);
    bytes[Math.floor(bytes.length / 2)] ^= 0x01;
    writeFileSync(tampered, bytes);

    sh('minisign', [
      '-G',
      '-W',
      '-p',
      join(scratch, 'other.pub'),
      '-s',
      join(scratch, 'other.key'),
    ]);
    const foreign = join(scratch, 'foreign.tar.gz');
    copyFileSync(archive018, foreign);
    sh('minisign', ['-S', '-s', join(scratch, 'other.key'), '-m', foreign, '-t', 'murvane 0.1.8']);

    // A real application directory plus one entry that climbs out of it.
    const escapeDir = join(scratch, 'escape');
    mkdirSync(join(escapeDir, 'stage'), { recursive: true });
    sh('tar', ['-xzf', archive018, '-C', join(escapeDir, 'stage')]);
    writeFileSync(join(escapeDir, 'planted.txt'), 'planted\n');
    const escaping = join(scratch, 'escaping.tar.gz');
    sh('tar', ['-czPf', escaping, '-C', join(escapeDir, 'stage'), 'murvane', '../planted.txt']);
    sh('minisign', ['-S', '-s', secretKey, '-m', escaping, '-t', 'murvane 0.1.8']);

    const cases = [
      { name: 'tampered', manifest: manifestFor(tampered, `${archive018}.minisig`) },
      { name: 'foreign key', manifest: manifestFor(foreign) },
      { name: 'escaping paths', manifest: manifestFor(escaping) },
    ];
    for (const { name, manifest } of cases) {
      publish(manifest);
      await reload();
      await pageWaitFor(
        "document.querySelector('.startup-update-card')?.innerText.includes('The update could not be completed')",
        60_000,
      );
      const events = await page.evaluate<Progress[]>('window.__updaterEvents');
      const kinds = events.map((event) => event.kind);
      assert.equal(kinds[0], 'started', name);
      assert.deepEqual(kinds.slice(-2), ['finished', 'error'], name);
      assert.ok(
        kinds.slice(1, -2).every((kind) => kind === 'progress'),
        `${name}: ${kinds.join(',')}`,
      );
      const card = await page.evaluate<string>(
        "document.querySelector('.startup-update-card').innerText",
      );
      assert.match(card, /There was a problem downloading the update/, name);
      assert.match(card, /Retry/, name);
      assert.match(card, /Skip and continue to the app/, name);
      assert.deepEqual(installedState(), before, name);
    }
    const refusals = host.log.filter((line) => line.includes('updater download/install failed: '));
    assert.equal(refusals.length, 3, refusals.join('\n'));
    assert.doesNotMatch(refusals[2]!, /signature/i);

    // Skip lets the user in, and the untouched 0.1.7 still starts.
    await page.click('.startup-update-actions .is-ghost');
    await page.waitFor("document.querySelector('.auth-layout')");
    page.close();
    await host.stop();
    publish({ version: '0.1.7', url: 'https://example.test/none.tar.gz', signature: 'AAAA' });
    await launch();
    await host.waitForLog(/starting Murvane 0\.1\.7/);
    await page.waitFor("document.querySelector('.auth-layout')");
  });

  test('0.1.7 finds 0.1.8 at start, shows the download, installs it and comes back as 0.1.8', async () => {
    publish(manifestFor(archive018));
    const restarted = host.waitForLog(/restarting into /, 120_000);
    // The install may restart the program while the reload is still being
    // watched; a question the old page never answers must not hold the test.
    await Promise.race([reload().catch(() => undefined), restarted]);
    const line = await restarted;
    assert.ok(line.includes(join(installed, 'murvane')), line);
    await host.waitForLog(/starting Murvane 0\.1\.8/, 30_000);
    page.close();

    page = await connectToPage(host);
    await page.waitFor('window.__MURVANE_HOST__');
    // Now the running version is the published one: nothing to install.
    await page.waitFor("document.querySelector('.auth-layout')", 30_000);
    // What the page showed before the restart, from the web view's storage.
    const seen = JSON.parse(await page.evaluate<string>("localStorage.getItem('__updateLog')")) as {
      events: Progress[];
      screens: string[];
    };
    const kinds = seen.events.map((event) => event.kind);
    assert.equal(kinds[0], 'started', kinds.join(','));
    assert.equal(kinds[kinds.length - 1], 'finished', kinds.join(','));
    assert.ok(
      kinds.slice(1, -1).every((kind) => kind === 'progress') && kinds.length > 2,
      kinds.join(','),
    );
    // Each chunk adds up to the running total, ending at the archive's size.
    const size = readFileSync(archive018).length;
    let total = 0;
    for (const event of seen.events.filter((item) => item.kind === 'progress')) {
      total += event.chunkLength ?? 0;
      assert.equal(event.downloadedBytes, total);
      assert.equal(event.contentLength, size);
    }
    assert.equal(total, size);
    assert.ok(
      seen.screens.some((screen) => screen.includes('Updating Murvane · v0.1.8')),
      seen.screens.join('\n'),
    );

    assert.deepEqual(readdirSync(installRoot), ['murvane']);
    assert.equal(
      sh('bash', ['-c', `grep -c "MURVANE-VERSION-SLOT:0.1.8" "${installed}/murvane"`]).trim(),
      '1',
    );
  });
});
