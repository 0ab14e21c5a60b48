// The real host executable, offscreen: start-up, the compiled-in client under
// the application's origin, the content security policy, the bridge, hiding,
// and storage that survives a restart.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { CdpPage } from './cdp';
import { connectToPage, makeHome, startHost, type HostRun } from './host-process';

const APP_ORIGIN = 'murvane-app://localhost';

interface Session {
  run: HostRun;
  page: CdpPage;
  home: ReturnType<typeof makeHome>;
}

async function open(args: string[] = [], home = makeHome()): Promise<Session> {
  const run = await startHost(home.dir, args);
  await run.waitForLog(/\[murvane\] page ready in \d+ ms/);
  const page = await connectToPage(run);
  return { run, page, home };
}

async function close(session: Session, removeHome = true): Promise<number | null> {
  session.page.close();
  const code = await session.run.stop();
  if (removeHome) session.home.remove();
  return code;
}

describe('host started normally', () => {
  let session: Session;
  before(async () => {
    session = await open(['--no-such-option']);
  });
  after(async () => {
    await close(session);
  });

  test('serves the compiled-in client from the application origin', async () => {
    const { page } = session;
    assert.equal(await page.evaluate('location.href'), `${APP_ORIGIN}/`);
    await page.waitFor("document.querySelector('.desktop-titlebar')");
    assert.equal(await page.evaluate('document.visibilityState'), 'visible');
    // The policy is the first element of <head>, ahead of the client's scripts.
    const first = await page.evaluate<string>('document.head.firstElementChild.outerHTML');
    assert.match(
      first,
      /^<meta http-equiv="Content-Security-Policy" content="default-src 'self' murvane-app:/,
    );
  });

  test('answers fetch() for its own assets with real responses', async () => {
    const result = await session.page.evaluate<unknown>(`(async () => {
      const page = await fetch('/');
      const icon = await fetch('${APP_ORIGIN}/favicon.svg');
      const text = await icon.text();
      let missing;
      try { await fetch('/does-not-exist.js'); missing = 'resolved'; } catch (e) { missing = e.name; }
      let escaping;
      try { await fetch('/assets/..%2Findex.html'); escaping = 'resolved'; } catch (e) { escaping = e.name; }
      return {
        pageStatus: page.status, pageType: page.headers.get('content-type'),
        pageHasPolicy: (await page.text()).includes('Content-Security-Policy'),
        iconOk: icon.ok, iconType: icon.headers.get('content-type'), iconIsSvg: text.includes('<svg'),
        missing, escaping,
      };
    })()`);
    assert.deepEqual(result, {
      pageStatus: 200,
      pageType: 'text/html; charset=utf-8',
      pageHasPolicy: true,
      iconOk: true,
      iconType: 'image/svg+xml',
      iconIsSvg: true,
      missing: 'TypeError',
      escaping: 'TypeError',
    });
  });

  test('enforces the content security policy', async () => {
    const result = await session.page.evaluate<unknown>(`(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      let evalResult;
      try { eval('1'); evalResult = 'ran'; } catch (e) { evalResult = e.name; }
      window.__inlineRan = false;
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.body.append(script);
      let foreign;
      try { await fetch('https://example.invalid/x'); foreign = 'resolved'; } catch (e) { foreign = e.name; }
      await new Promise((r) => setTimeout(r, 200));
      return { evalResult, inlineRan: window.__inlineRan, foreign, violations: [...new Set(violations)].sort() };
    })()`);
    assert.deepEqual(result, {
      evalResult: 'EvalError',
      inlineRan: false,
      foreign: 'TypeError',
      violations: ['connect-src', 'script-src-elem', 'script-src'].sort(),
    });
  });

  test('offers the host bridge with window control', async () => {
    const result = await session.page.evaluate<unknown>(`(async () => {
      const host = window.__MURVANE_HOST__;
      const outcome = async (promise) => {
        try { return { ok: await promise }; } catch (e) { return { rejected: e }; }
      };
      const resized = [];
      const stop = host.listen('window://resized', (payload) => resized.push(payload));
      const before = await host.invoke('window_is_maximized');
      await host.invoke('window_toggle_maximize', {});
      const during = await host.invoke('window_is_maximized');
      await host.invoke('window_toggle_maximize');
      const afterToggle = await host.invoke('window_is_maximized');
      await new Promise((r) => setTimeout(r, 300));
      stop();
      return {
        type: typeof host.invoke,
        before, during, afterToggle,
        resizedPayloadKeys: resized.length > 0 ? Object.keys(resized[0]) : [],
        unknown: await outcome(host.invoke('no_such_command', {})),
        badArgs: await outcome(host.invoke('window_is_maximized', [1, 2])),
        badName: await outcome(host.invoke(42)),
      };
    })()`);
    assert.deepEqual(result, {
      type: 'function',
      before: false,
      during: true,
      afterToggle: false,
      resizedPayloadKeys: ['width', 'height'],
      unknown: { rejected: 'unknown command: no_such_command' },
      badArgs: {
        rejected: 'invalid arguments for command window_is_maximized: expected a JSON object',
      },
      badName: { rejected: 'command name must be a text' },
    });
  });

  test('logs and ignores an unknown option', () => {
    assert.ok(session.run.log.includes('[murvane] unknown option ignored: --no-such-option'));
  });

  test('closing from the title bar without a system tray minimises and keeps the process', async () => {
    // Offscreen there is no system tray, so a hidden window could not come back.
    const { page, run } = session;
    await page.waitFor("document.querySelector('.desktop-titlebar-control.is-close')");
    await page.click('.desktop-titlebar-control.is-close');
    await run.waitForLog(/\[murvane\] window minimised: close requested \(no system tray\)/);
    assert.equal(
      await page.evaluate('window.__MURVANE_HOST__.invoke("window_is_minimized")'),
      true,
    );
    assert.equal(await page.evaluate('window.__MURVANE_HOST__.invoke("window_is_visible")'), true);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(run.child.exitCode, null);
    assert.ok(!run.log.some((line) => line.includes('window hidden')));
    // The client is still alive behind the hidden window.
    assert.equal(await page.evaluate("document.querySelectorAll('.desktop-titlebar').length"), 1);
    assert.equal(
      await page.evaluate('window.__MURVANE_HOST__.invoke("window_is_maximized")'),
      false,
    );
  });
});

describe('host started with --hidden', () => {
  test('keeps the window hidden, wherever the option stands', async () => {
    const session = await open(['--first-unknown', '--hidden', '--hidden']);
    try {
      await session.run.waitForLog(/\[murvane\] window hidden: started with --hidden/);
      assert.equal(await session.page.evaluate('document.visibilityState'), 'hidden');
      assert.equal(session.run.log.filter((l) => l.includes('window hidden')).length, 1);
      assert.ok(!session.run.log.some((l) => l.includes('window shown')));
      await session.page.waitFor("document.querySelector('.desktop-titlebar')");
    } finally {
      await close(session);
    }
  });
});

describe('web view storage', () => {
  test('survives a restart with the same data folder', async () => {
    const home = makeHome();
    try {
      const value = `kept-${Date.now()}`;
      const first = await open([], home);
      await first.page.evaluate(`localStorage.setItem('murvane-test', ${JSON.stringify(value)})`);
      assert.equal(await close(first, false), 0);

      const second = await open([], home);
      assert.equal(await second.page.evaluate("localStorage.getItem('murvane-test')"), value);
      assert.equal(await close(second, false), 0);
    } finally {
      home.remove();
    }
  });
});
