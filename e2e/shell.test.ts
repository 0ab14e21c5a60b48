// The client served by the reference service in an ordinary browser: the
// title bar without window controls, and the start guards.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from './support/browser';
import { startService, type RunningService } from './support/service';

describe('client shell in a browser', () => {
  let service: RunningService;
  let browser: Browser;
  let page: Page;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.goto(`${service.origin}/`);
    await page.waitForSelector('.desktop-titlebar');
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('shows the brand and the drag area but no window controls', async () => {
    assert.equal(await page.title(), 'Murvane');
    assert.equal(await page.locator('.desktop-titlebar-copy strong').textContent(), 'Murvane');
    assert.equal(await page.locator('.desktop-titlebar-mark-core').count(), 1);
    assert.equal(await page.locator('.desktop-titlebar-drag').count(), 1);
    assert.equal(await page.locator('.desktop-titlebar-controls').count(), 0);
    assert.equal(await page.locator('#root').count(), 1);
  });

  test('a right click on text shows no context menu, but a text field keeps its menu', async () => {
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'guard-probe-input';
      document.body.append(input);
      const w = window as unknown as { contextMenus: boolean[] };
      w.contextMenus = [];
      window.addEventListener('contextmenu', (event) =>
        w.contextMenus.push(event.defaultPrevented),
      );
    });
    await page.click('.desktop-titlebar-copy', { button: 'right' });
    await page.click('#guard-probe-input', { button: 'right' });
    const prevented = await page.evaluate(
      () => (window as unknown as { contextMenus: boolean[] }).contextMenus,
    );
    assert.deepEqual(prevented, [true, false]);
  });

  test('reload, developer tools and page source keys are swallowed', async () => {
    await page.evaluate(() => {
      const w = window as unknown as { keyResults: Record<string, boolean>; marker: string };
      w.marker = 'still-here';
      w.keyResults = {};
      window.addEventListener('keydown', (event) => {
        w.keyResults[
          `${event.ctrlKey ? 'Ctrl+' : ''}${event.shiftKey ? 'Shift+' : ''}${event.key}`
        ] = event.defaultPrevented;
      });
    });
    for (const key of [
      'Control+r',
      'Control+Shift+R',
      'F5',
      'F12',
      'Control+u',
      'Control+Shift+I',
      'Control+Shift+J',
      'Control+a',
    ]) {
      await page.keyboard.press(key);
    }
    await page.waitForTimeout(300);
    const state = await page.evaluate(() => {
      const w = window as unknown as { keyResults: Record<string, boolean>; marker?: string };
      return { results: w.keyResults, marker: w.marker };
    });
    assert.equal(state.marker, 'still-here', 'the page must not reload');
    assert.equal(state.results['Ctrl+r'], true);
    assert.equal(state.results['Ctrl+Shift+R'], true);
    assert.equal(state.results['F5'], true);
    assert.equal(state.results['F12'], true);
    assert.equal(state.results['Ctrl+u'], true);
    assert.equal(state.results['Ctrl+Shift+I'], true);
    assert.equal(state.results['Ctrl+Shift+J'], true);
    assert.equal(state.results['Ctrl+a'], false, 'ordinary shortcuts keep working');
  });

  test('the service answers health and refuses paths outside the web build', async () => {
    const health = await fetch(`${service.origin}/api/health`);
    assert.equal(health.status, 200);
    assert.equal(((await health.json()) as { status: string }).status, 'ok');
    // Sent as raw request targets: fetch() would normalise the dot segments away.
    for (const probe of [
      '/../../etc/passwd',
      '/..%2f..%2fetc%2fpasswd',
      '/%2e%2e/%2e%2e/etc/passwd',
      '/assets/%2E%2e/%2e%2E/%2e%2e/etc/passwd',
      '/assets/..%5c..%5cetc%5cpasswd',
    ]) {
      const { status, body } = await rawGet(service.origin, probe);
      assert.equal(status, 404, probe);
      assert.doesNotMatch(body, /root:/, probe);
    }
  });
});

function rawGet(origin: string, target: string): Promise<{ status: number; body: string }> {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const req = request({ hostname, port, path: target, method: 'GET' }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => (body += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
    });
    req.on('error', reject);
    req.end();
  });
}
