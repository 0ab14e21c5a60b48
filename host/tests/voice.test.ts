// Voice from the desktop program: the real host offscreen (its web engine's
// microphone a fake device playing a WAV of one tone) and a user in Chromium
// (a WAV of another tone) join one voice channel of the real service, media
// through the repository's media server. Each side measures, with an
// analyser on the stream the client plays for the other user, that it hears
// the other's tone and not its own. The desktop build talks to its
// compiled-in origin 127.0.0.1:8787, where a proxy serves the service and the
// media server's signalling together.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';

import { apiCall, registerAccount, sharedServer, type Grant } from '../../e2e/support/accounts';
import { launchBrowser } from '../../e2e/support/browser';
import { startMediaServer, type MediaServerHandle } from '../../e2e/support/media';
import { startService, type RunningService } from '../../e2e/support/service';
import { channelRow, openServer } from '../../e2e/support/sidebar';
import type { CdpPage } from './cdp';
import { freePort } from './host-process';
import { openControlledHost, type ControlledHost } from './session';
import { startSingleOriginProxy, type SingleOriginProxy } from './single-origin-proxy';

const API_KEY = 'host-voice-key';
const API_SECRET = 'host-voice-secret-long-enough-for-hmac-signing';
const DESKTOP_HZ = 440;
const BROWSER_HZ = 1320;
const SERVER_NAME = 'Desk voice';
const APP_ORIGIN = { host: '127.0.0.1', port: 8787 };

interface Levels {
  desktop: number;
  browser: number;
}

// Level (dB) of the two tones in what the page plays for a user, or null when
// nothing is played for them. One analyser per played stream stays in the
// page; its context is never awaited (it may run without a sound device).
const levelsScript = (userId: string): string => `(() => {
  const element = document.querySelector(
    'audio[data-voice-user-id="${userId}"][data-voice-source="microphone"]');
  const stream = element && element.srcObject;
  if (!(stream instanceof MediaStream)) return null;
  const meters = (window.__voiceMeters = window.__voiceMeters || new Map());
  let analyser = meters.get(stream.id);
  if (!analyser) {
    const context = new AudioContext({ sampleRate: 48000 });
    analyser = context.createAnalyser();
    analyser.fftSize = 4096;
    analyser.smoothingTimeConstant = 0.5;
    context.createMediaStreamSource(stream).connect(analyser);
    meters.set(stream.id, analyser);
  }
  const bins = new Float32Array(analyser.frequencyBinCount);
  analyser.getFloatFrequencyData(bins);
  const binHz = analyser.context.sampleRate / analyser.fftSize;
  const level = (hz) => {
    const at = Math.round(hz / binHz);
    const value = Math.max(bins[at - 1] ?? -200, bins[at] ?? -200, bins[at + 1] ?? -200);
    return Number.isFinite(value) ? Math.max(value, -200) : -200;
  };
  return { desktop: level(${DESKTOP_HZ}), browser: level(${BROWSER_HZ}) };
})()`;

async function untilLevels(
  read: () => Promise<Levels | null>,
  check: (levels: Levels) => boolean,
  what: string,
  timeoutMs = 20_000,
): Promise<Levels> {
  const deadline = Date.now() + timeoutMs;
  let last: Levels | null = null;
  while (Date.now() < deadline) {
    last = await read();
    if (last && check(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`${what}: last levels ${JSON.stringify(last)}`);
}

// Pure tones are what noise suppression removes, and echo cancellation would
// fight the fake device; the tone checks run with both off.
const audioSettings = JSON.stringify({
  state: { noiseSuppressionEnabled: false, echoCancellationEnabled: false },
  version: 0,
});

describe('voice from the desktop program', { timeout: 240_000 }, () => {
  let dir: string;
  let media: MediaServerHandle;
  let service: RunningService;
  let proxy: SingleOriginProxy;
  let host: ControlledHost;
  let browser: Browser;
  let browserPage: Page;
  let desk: Grant;
  let web: Grant;
  let loungeId: string;
  let listenId: string;

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'murvane-host-voice-'));
    const tone = (name: string, hz: number) => {
      const file = path.join(dir, `${name}.wav`);
      execFileSync('sox', [
        ...['-n', '-r', '48000', '-c', '1', '-b', '16', file],
        ...['synth', '60', 'sine', String(hz), 'vol', '0.5'],
      ]);
      return file;
    };
    const desktopWav = tone('desktop', DESKTOP_HZ);
    const browserWav = tone('browser', BROWSER_HZ);

    media = await startMediaServer({ apiKey: API_KEY, apiSecret: API_SECRET });
    process.env.MURVANE_LIVEKIT_API_SECRET = API_SECRET;
    try {
      service = await startService({
        port: await freePort(),
        args: [
          '--livekit-url',
          `ws://${APP_ORIGIN.host}:${APP_ORIGIN.port}`,
          '--livekit-api-key',
          API_KEY,
        ],
      });
    } finally {
      delete process.env.MURVANE_LIVEKIT_API_SECRET;
    }
    const upstream = (origin: string) => {
      const url = new URL(origin.replace(/^ws/, 'http'));
      return { host: url.hostname, port: Number(url.port) };
    };
    proxy = await startSingleOriginProxy({
      listen: APP_ORIGIN,
      service: upstream(service.origin),
      media: upstream(media.url),
    });

    desk = await registerAccount(service.origin, 'desk');
    web = await registerAccount(service.origin, 'web');
    // The browser user owns the server, so a channel's denial of Speak to
    // everyone silences only the desktop user.
    const shared = await sharedServer(service.origin, web, [desk], SERVER_NAME);
    const channels = await apiCall<{ id: string; type: string }[]>(
      service.origin,
      web,
      'GET',
      `/servers/${shared.server.id}/channels`,
    );
    loungeId = channels.find((channel) => channel.type === 'voice')!.id;
    listenId = (
      await apiCall<{ id: string }>(
        service.origin,
        web,
        'POST',
        `/servers/${shared.server.id}/channels`,
        { name: 'Listen', type: 'voice' },
      )
    ).id;
    await apiCall(
      service.origin,
      web,
      'PUT',
      `/servers/${shared.server.id}/channels/${listenId}/permissions`,
      { overrides: [{ targetType: 'Everyone', denyPermissions: ['Speak'] }] },
    );

    host = await openControlledHost({
      env: {
        // Fake devices, but no fake prompt: the host itself answers the
        // page's microphone request.
        QTWEBENGINE_CHROMIUM_FLAGS: [
          '--use-fake-device-for-media-stream',
          `--use-file-for-fake-audio-capture=${desktopWav}`,
          '--allow-loopback-in-peer-connection',
        ].join(' '),
      },
    });
    await host.page.evaluate(`(() => {
      localStorage.setItem('accessToken', ${JSON.stringify(desk.accessToken)});
      localStorage.setItem('refreshToken', ${JSON.stringify(desk.refreshToken)});
      localStorage.setItem('user', ${JSON.stringify(JSON.stringify(desk.user))});
      localStorage.setItem('murvane-settings', ${JSON.stringify(audioSettings)});
      setTimeout(() => location.reload(), 0);
      return true;
    })()`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await host.page.waitFor(
      `document.readyState === 'complete' && document.querySelector('.server-rail-button[aria-label="${SERVER_NAME}"]')`,
      30_000,
    );

    browser = await launchBrowser([
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-audio-capture=${browserWav}`,
      '--allow-loopback-in-peer-connection',
      '--autoplay-policy=no-user-gesture-required',
    ]);
    const context = await browser.newContext({
      locale: 'en-US',
      viewport: { width: 1400, height: 900 },
      permissions: ['microphone', 'camera'],
    });
    browserPage = await context.newPage();
    await browserPage.goto(`${service.origin}/api/health`);
    await browserPage.evaluate(
      ({ session, settings }) => {
        localStorage.setItem('accessToken', session.accessToken);
        localStorage.setItem('refreshToken', session.refreshToken);
        localStorage.setItem('user', JSON.stringify(session.user));
        localStorage.setItem('murvane-settings', settings);
      },
      { session: web, settings: audioSettings },
    );
    await browserPage.goto(`${service.origin}/`);
  });

  after(async () => {
    await browser?.close();
    await host?.close();
    await proxy?.stop();
    await service?.stop();
    await media?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  const hostLevels = (page: CdpPage, userId: string) =>
    page.evaluate<Levels | null>(levelsScript(userId));
  // Clicked from script, so the desktop page never has a user gesture: remote
  // audio must play without one, as it must after a reload rejoins the room.
  const scriptClick = (selector: string) =>
    host.page.evaluate(`document.querySelector(${JSON.stringify(selector)}).click()`);
  const playedOnDesktop = (userId: string) =>
    `document.querySelector('audio[data-voice-user-id="${userId}"][data-voice-source="microphone"]')`;
  const playsOnDesktop = async (userId: string): Promise<boolean | null> => {
    const played = playedOnDesktop(userId);
    await host.page.waitFor(`${played}?.paused === false`, 5000).catch(() => undefined);
    return host.page.evaluate<boolean | null>(`${played} ? !${played}.paused : null`);
  };

  test('the desktop user and a browser user in one channel each hear the other', async () => {
    const page = host.page;
    await scriptClick(`.server-rail-button[aria-label="${SERVER_NAME}"]`);
    await page.waitFor(`document.querySelector('.channel-row[data-channel-id="${loungeId}"]')`);
    await scriptClick(`.channel-row[data-channel-id="${loungeId}"]`);
    await page.waitFor(
      `[...document.querySelectorAll('.voice-view .voice-chip')].some((chip) => chip.textContent.includes('Live stage'))`,
      30_000,
    );

    await openServer(browserPage, SERVER_NAME);
    await channelRow(browserPage, loungeId).click();
    await browserPage.locator('.voice-view .voice-chip', { hasText: 'Live stage' }).waitFor();

    await page.waitFor(`document.querySelector('.voice-card[data-user-id="${web.user.id}"]')`);
    await browserPage.locator(`.voice-card[data-user-id="${desk.user.id}"]`).waitFor();

    const inBrowser = await untilLevels(
      () => browserPage.evaluate(levelsScript(desk.user.id)) as Promise<Levels | null>,
      (l) => l.desktop > -70 && l.desktop - l.browser > 20,
      'the browser user hears the desktop microphone',
    );
    const onDesktop = await untilLevels(
      () => hostLevels(page, web.user.id),
      (l) => l.browser > -70 && l.browser - l.desktop > 20,
      'the desktop user hears the browser microphone',
    );
    assert.ok(
      inBrowser.desktop > inBrowser.browser && onDesktop.browser > onDesktop.desktop,
      `levels in the browser ${JSON.stringify(inBrowser)}, on the desktop ${JSON.stringify(onDesktop)}`,
    );
    // The element the desktop client plays the browser user through really
    // plays, though nobody clicked.
    assert.equal(await playsOnDesktop(web.user.id), true);
  });

  test('a desktop user without the right to speak, capturing nothing, still hears the channel', async () => {
    await scriptClick(`.channel-row[data-channel-id="${listenId}"]`);
    await channelRow(browserPage, listenId).click();
    // Seen from the browser's side of the new room, the desktop user is in it.
    await browserPage.locator(`.voice-card[data-user-id="${desk.user.id}"]`).waitFor();
    await host.page.waitFor(
      `document.querySelector('.voice-card[data-user-id="${web.user.id}"]')`,
      30_000,
    );
    const onDesktop = await untilLevels(
      () => hostLevels(host.page, web.user.id),
      (l) => l.browser > -70,
      'the listening desktop user hears the browser microphone',
    );
    assert.ok(onDesktop.browser - onDesktop.desktop > 20, JSON.stringify(onDesktop));
    assert.equal(await playsOnDesktop(web.user.id), true);
    // Nothing of the desktop microphone reaches the browser user.
    await untilLevels(
      () => browserPage.evaluate(levelsScript(desk.user.id)) as Promise<Levels | null>,
      (l) => l.desktop < -90,
      'the desktop user is not heard',
      10_000,
    ).catch(async (error: unknown) => {
      // No played element at all is silence too.
      if ((await browserPage.evaluate(levelsScript(desk.user.id))) !== null) throw error;
    });
  });
});
