// Voice end to end: two users in real Chromium with fake devices (each
// microphone a WAV of its own tone) in one voice channel of the real service,
// media through the repository's media server, and a third user watching the
// sidebar. Received audio is measured with an analyser on the stream of the
// output element the client plays for the other user.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import { apiCall, registerAccount, sharedServer, type Grant } from './support/accounts';
import { launchBrowser } from './support/browser';
import { startMediaServer, type MediaServerHandle } from './support/media';
import { startService, type RunningService } from './support/service';
import { channelRow, openServer } from './support/sidebar';

const API_KEY = 'voice-e2e-key';
const API_SECRET = 'voice-e2e-secret-long-enough-for-hmac-signing';
const ALICE_HZ = 440;
const BOB_HZ = 1320;
const SERVER_NAME = 'Voice room';

/**
 * Level (dB) of the two tones in what a page plays for `userId`, or null when
 * nothing is played for them. One analyser per played stream stays in the
 * page; the context is never awaited (it runs without a sound device).
 */
async function receivedLevels(
  page: Page,
  userId: string,
): Promise<{ alice: number; bob: number } | null> {
  return page.evaluate(
    ({ userId, tones }) => {
      const element = document.querySelector<HTMLAudioElement>(
        `audio[data-voice-user-id="${userId}"][data-voice-source="microphone"]`,
      );
      const stream = element?.srcObject;
      if (!(stream instanceof MediaStream)) return null;
      const meters = ((
        window as unknown as { __voiceMeters?: Map<string, AnalyserNode> }
      ).__voiceMeters ??= new Map());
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
      const level = (hz: number) => {
        const at = Math.round(hz / binHz);
        const value = Math.max(bins[at - 1] ?? -200, bins[at] ?? -200, bins[at + 1] ?? -200);
        return Number.isFinite(value) ? Math.max(value, -200) : -200;
      };
      return { alice: level(tones.alice), bob: level(tones.bob) };
    },
    { userId, tones: { alice: ALICE_HZ, bob: BOB_HZ } },
  );
}

/** Waits until `check` holds for the levels `page` receives from `userId`. */
async function untilLevels(
  page: Page,
  userId: string,
  check: (levels: { alice: number; bob: number }) => boolean,
  what: string,
  timeoutMs = 15000,
): Promise<{ alice: number; bob: number }> {
  const deadline = Date.now() + timeoutMs;
  let last: { alice: number; bob: number } | null = null;
  while (Date.now() < deadline) {
    last = await receivedLevels(page, userId);
    if (last && check(last)) return last;
    await page.waitForTimeout(200);
  }
  throw new Error(`${what}: last levels ${JSON.stringify(last)}`);
}

/** Progress lines for a run that hangs (VOICE_E2E_CONSOLE=1). */
function trace(what: string): void {
  if (process.env.VOICE_E2E_CONSOLE) console.error(`${new Date().toISOString()} ${what}`);
}

function card(page: Page, userId: string) {
  return page.locator(`.voice-card[data-user-id="${userId}"]`);
}

async function soundsPlayed(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __playedSounds: string[] }).__playedSounds);
}

describe('voice in the browser', { timeout: 240_000 }, () => {
  let dir: string;
  let media: MediaServerHandle;
  let service: RunningService;
  let aliceBrowser: Browser;
  let bobBrowser: Browser;
  let alice: Grant;
  let bob: Grant;
  let carol: Grant;
  let alicePage: Page;
  let bobPage: Page;
  let carolPage: Page;
  let serverId: string;
  let loungeId: string;
  let quietId: string;
  const pages: Page[] = [];

  const open = async (browser: Browser, grant: Grant): Promise<Page> => {
    const context = await browser.newContext({
      locale: 'en-US',
      viewport: { width: 1400, height: 900 },
      permissions: ['microphone', 'camera'],
    });
    // Functions handed to the page are compiled with name helpers that the page lacks.
    await context.addInitScript('window.__name = (fn) => fn;');
    await context.addInitScript(() => {
      // Which room sounds the client starts, by file.
      const played: string[] = [];
      (window as unknown as { __playedSounds: string[] }).__playedSounds = played;
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
        if (this.src.includes('/sounds/voice/')) played.push(new URL(this.src).pathname);
        return play.call(this);
      };
    });
    const page = await context.newPage();
    page.on('console', (message) => {
      if (process.env.VOICE_E2E_CONSOLE) console.log(`[${grant.user.username}] ${message.text()}`);
    });
    await page.goto(`${service.origin}/api/health`);
    await page.evaluate((session: Grant) => {
      localStorage.setItem('accessToken', session.accessToken);
      localStorage.setItem('refreshToken', session.refreshToken);
      localStorage.setItem('user', JSON.stringify(session.user));
      // Pure tones are what RNNoise is made to remove, and echo cancellation
      // would fight the fake device; the tone checks run with both off.
      localStorage.setItem(
        'murvane-settings',
        JSON.stringify({
          state: { noiseSuppressionEnabled: false, echoCancellationEnabled: false },
          version: 0,
        }),
      );
    }, grant);
    await page.goto(`${service.origin}/`);
    pages.push(page);
    return page;
  };

  const chromiumFor = (wav: string) =>
    launchBrowser([
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-audio-capture=${wav}`,
      '--allow-loopback-in-peer-connection',
      '--autoplay-policy=no-user-gesture-required',
      '--auto-select-desktop-capture-source=Entire screen',
    ]);

  const joinLounge = async (page: Page) => {
    await openServer(page, SERVER_NAME);
    await channelRow(page, loungeId).click();
    await page.locator('.voice-view .voice-chip', { hasText: 'Live stage' }).waitFor();
  };

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'murvane-voice-e2e-'));
    const tone = (name: string, hz: number) => {
      const file = path.join(dir, `${name}.wav`);
      execFileSync('sox', [
        '-n',
        '-r',
        '48000',
        '-c',
        '1',
        '-b',
        '16',
        file,
        'synth',
        '30',
        'sine',
        String(hz),
        'vol',
        '0.5',
      ]);
      return file;
    };
    const aliceWav = tone('alice', ALICE_HZ);
    const bobWav = tone('bob', BOB_HZ);
    media = await startMediaServer({ apiKey: API_KEY, apiSecret: API_SECRET });
    process.env.MURVANE_LIVEKIT_API_SECRET = API_SECRET;
    try {
      service = await startService({
        args: ['--livekit-url', media.url, '--livekit-api-key', API_KEY],
      });
    } finally {
      delete process.env.MURVANE_LIVEKIT_API_SECRET;
    }
    alice = await registerAccount(service.origin, 'alice');
    bob = await registerAccount(service.origin, 'bob');
    carol = await registerAccount(service.origin, 'carol');
    const shared = await sharedServer(service.origin, alice, [bob, carol], SERVER_NAME);
    serverId = shared.server.id;
    const channels = await apiCall<{ id: string; type: string }[]>(
      service.origin,
      alice,
      'GET',
      `/servers/${serverId}/channels`,
    );
    loungeId = channels.find((channel) => channel.type === 'voice')!.id;
    quietId = (
      await apiCall<{ id: string }>(
        service.origin,
        alice,
        'POST',
        `/servers/${serverId}/channels`,
        {
          name: 'Quiet',
          type: 'voice',
        },
      )
    ).id;
    await apiCall(
      service.origin,
      alice,
      'PUT',
      `/servers/${serverId}/channels/${quietId}/permissions`,
      {
        overrides: [{ targetType: 'Everyone', denyPermissions: ['Speak'] }],
      },
    );
    aliceBrowser = await chromiumFor(aliceWav);
    bobBrowser = await chromiumFor(bobWav);
    alicePage = await open(aliceBrowser, alice);
    bobPage = await open(bobBrowser, bob);
    carolPage = await open(bobBrowser, carol);
  });

  after(async () => {
    await aliceBrowser?.close();
    await bobBrowser?.close();
    await service?.stop();
    await media?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('two users in one channel each hear the other tone and not their own; a third sees them in the sidebar', async () => {
    await openServer(carolPage, SERVER_NAME);
    trace('carol sees the server');
    await joinLounge(alicePage);
    trace('alice joined');
    await joinLounge(bobPage);
    trace('bob joined');
    await card(alicePage, bob.user.id).waitFor();
    await card(bobPage, alice.user.id).waitFor();
    trace('both see each other');
    // The join sound plays once the own join completed.
    await alicePage.waitForFunction(() =>
      (window as unknown as { __playedSounds: string[] }).__playedSounds.includes(
        '/sounds/voice/join.wav',
      ),
    );

    const atBob = await untilLevels(
      bobPage,
      alice.user.id,
      (l) => l.alice > -70 && l.alice - l.bob > 20,
      'bob hears alice',
    );
    const atAlice = await untilLevels(
      alicePage,
      bob.user.id,
      (l) => l.bob > -70 && l.bob - l.alice > 20,
      'alice hears bob',
    );
    assert.ok(
      atBob.alice > atBob.bob && atAlice.bob > atAlice.alice,
      `levels at bob ${JSON.stringify(atBob)}, at alice ${JSON.stringify(atAlice)}`,
    );
    trace(`levels at bob ${JSON.stringify(atBob)}, at alice ${JSON.stringify(atAlice)}`);

    // Carol is not in the room: the sidebar lists both, live.
    for (const user of [alice, bob]) {
      await carolPage.locator(`.voice-member[data-user-id="${user.user.id}"]`).waitFor();
    }
  });

  test('speaking follows the tone; muting stops it reaching the other side and shows in both views', async () => {
    await card(bobPage, alice.user.id).and(bobPage.locator('.is-speaking')).waitFor();
    await card(alicePage, alice.user.id).and(alicePage.locator('.is-speaking')).waitFor();
    await alicePage.locator('.voice-mute-button').click();
    await untilLevels(bobPage, alice.user.id, (l) => l.alice < -90, 'alice muted', 5000);
    for (const page of [alicePage, bobPage]) {
      await card(page, alice.user.id)
        .locator('.voice-card-state', { hasText: 'Microphone off' })
        .waitFor();
      await card(page, alice.user.id).and(page.locator('.voice-card:not(.is-speaking)')).waitFor();
    }
    await alicePage.locator('.voice-mute-button').click();
    await untilLevels(bobPage, alice.user.id, (l) => l.alice > -70, 'alice unmuted');
    await card(bobPage, alice.user.id).and(bobPage.locator('.is-speaking')).waitFor();
  });

  test('deafen silences what the user hears, and undeafening brings it back', async () => {
    await bobPage.locator('.voice-deafen-button').click();
    await bobPage
      .locator(`audio[data-voice-user-id="${alice.user.id}"]`)
      .waitFor({ state: 'detached' });
    assert.equal(await receivedLevels(bobPage, alice.user.id), null);
    // Deafened means not sending either.
    await untilLevels(
      alicePage,
      bob.user.id,
      (l) => l.bob < -90,
      'bob deafened is not heard',
      5000,
    );
    await bobPage.locator('.voice-deafen-button').click();
    await untilLevels(bobPage, alice.user.id, (l) => l.alice > -70, 'bob hears again');
  });

  test('a screen share is shown large to the other with its label; a camera replaces the avatar', async () => {
    await alicePage.locator('.profile-share-button').click();
    await alicePage.getByRole('button', { name: 'Start stream' }).click();
    await alicePage.locator('.screen-share-view').waitFor();
    const live = bobPage.locator(
      `.voice-member[data-user-id="${alice.user.id}"] .voice-member-live`,
    );
    await live.click();
    const view = bobPage.locator('.screen-share-view');
    await view.locator('.center-panel-title', { hasText: 'alice is live' }).waitFor();
    await view
      .locator('.screen-share-subtitle', { hasText: 'Full screen' })
      .or(view.locator('.screen-share-subtitle', { hasText: 'Screen' }))
      .first()
      .waitFor();
    await bobPage.waitForFunction(() => {
      const video = document.querySelector<HTMLVideoElement>(
        '.screen-share-view video.screen-share-video',
      );
      return !!video && video.videoWidth > 0;
    });
    await alicePage.getByRole('button', { name: 'End stream' }).click();
    await view.waitFor({ state: 'detached' });

    await bobPage.locator('.voice-view').waitFor();
    await bobPage.getByRole('button', { name: 'Turn camera on' }).click();
    const tile = card(alicePage, bob.user.id).locator('video.voice-camera-tile');
    await tile.waitFor();
    await alicePage.waitForFunction(
      (id) =>
        (document.querySelector<HTMLVideoElement>(
          `.voice-card[data-user-id="${id}"] video.voice-camera-tile`,
        )?.videoWidth ?? 0) > 0,
      bob.user.id,
    );
    assert.equal(await card(alicePage, bob.user.id).locator('.voice-card-avatar').count(), 0);
    await bobPage.getByRole('button', { name: 'Turn camera off' }).click();
    await card(alicePage, bob.user.id).locator('.voice-card-avatar').waitFor();
  });

  test('a reload during the session rejoins the room', async () => {
    await bobPage.reload();
    await bobPage
      .locator('.voice-view .voice-chip', { hasText: 'Live stage' })
      .waitFor({ timeout: 20000 });
    await card(bobPage, alice.user.id).waitFor();
    await untilLevels(
      bobPage,
      alice.user.id,
      (l) => l.alice > -70,
      'bob hears alice after reload',
      20000,
    );
    await untilLevels(
      alicePage,
      bob.user.id,
      (l) => l.bob > -70,
      'alice hears bob after reload',
      20000,
    );
  });

  test('leaving plays the leave sound and updates everyone', async () => {
    await alicePage.locator('.profile-voice-leave-button').click();
    await alicePage.waitForFunction(() =>
      (window as unknown as { __playedSounds: string[] }).__playedSounds.includes(
        '/sounds/voice/out.wav',
      ),
    );
    await card(bobPage, alice.user.id).waitFor({ state: 'detached' });
    await carolPage
      .locator(`.voice-member[data-user-id="${alice.user.id}"]`)
      .waitFor({ state: 'detached' });
    assert.ok((await soundsPlayed(bobPage)).includes('/sounds/voice/out.wav'));
  });

  test('a leave the service did not get is queued and delivered once the network is back', async () => {
    const leaves: number[] = [];
    bobPage.on('response', (response) => {
      if (response.url().endsWith(`/channels/${loungeId}/voice/leave`))
        leaves.push(response.status());
    });
    await bobPage.route('**/voice/leave', (route) => route.abort('internetdisconnected'));
    await bobPage.locator('.profile-voice-leave-button').click();
    await bobPage.waitForFunction(() =>
      (localStorage.getItem('murvane.voice.pendingLeaves') ?? '').includes('channel'),
    );
    assert.deepEqual(
      JSON.parse(
        (await bobPage.evaluate(() => localStorage.getItem('murvane.voice.pendingLeaves')))!,
      ),
      [{ scope: 'channel', roomId: loungeId }],
    );
    await bobPage.unroute('**/voice/leave');
    await bobPage.context().setOffline(true);
    await bobPage.context().setOffline(false);
    await bobPage.waitForFunction(
      () => localStorage.getItem('murvane.voice.pendingLeaves') === null,
    );
    assert.ok(
      leaves.some((status) => status >= 200 && status < 300),
      `leave answers ${leaves}`,
    );
    const state = await apiCall<{ channelId: string; participants: { userId: string }[] }[]>(
      service.origin,
      carol,
      'GET',
      `/servers/${serverId}/voice-state`,
    );
    const lounge = state.find((entry) => entry.channelId === loungeId);
    assert.deepEqual(lounge?.participants ?? [], []);
  });

  test('a member without Speak joins muted with the toast', async () => {
    await channelRow(carolPage, quietId).click();
    await carolPage
      .getByText(
        'You joined the voice channel. You do not have permission to speak in this channel.',
      )
      .waitFor();
    await carolPage.locator('.voice-mute-button.is-active').waitFor();
    await card(carolPage, carol.user.id)
      .locator('.voice-card-state', { hasText: 'Microphone off' })
      .waitFor();
  });
});
