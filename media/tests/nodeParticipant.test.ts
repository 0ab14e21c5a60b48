import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  AudioFrame,
  AudioSource,
  dispose,
  LocalAudioTrack,
  Room,
  TrackPublishOptions,
  TrackSource,
} from '@livekit/rtc-node';
import type { Browser, Page } from 'playwright-core';
import { startMediaServer, type MediaServerHandle } from '../../e2e/support/media';
import {
  API_KEY,
  API_SECRET,
  call,
  launchMediaBrowser,
  mintToken,
  openPage,
  serveTestPage,
  waitFor,
  type TestSite,
} from './support/harness';

// The Node SDK is a client we did not write: it joins with its own native
// WebRTC stack, which shows the server speaks the protocol rather than
// only what the browser client happens to send.
const TONE_HZ = 700;
const RATE = 48000;
const FRAME = RATE / 100;

let server: MediaServerHandle;
let site: TestSite;
let browser: Browser;
let page: Page;
let bot: Room;
let sending = true;

before(async () => {
  server = await startMediaServer({ apiKey: API_KEY, apiSecret: API_SECRET });
  site = await serveTestPage();
  browser = await launchMediaBrowser();
  page = await openPage(browser, site);
  bot = new Room();
});

after(async () => {
  sending = false;
  await bot?.disconnect().catch(() => undefined);
  await browser?.close();
  await site?.close();
  await server?.stop();
  await dispose();
});

async function sendTone(source: AudioSource): Promise<void> {
  let n = 0;
  while (sending) {
    const data = new Int16Array(FRAME);
    for (let i = 0; i < FRAME; i++, n++)
      data[i] = Math.round(Math.sin((2 * Math.PI * TONE_HZ * n) / RATE) * 10000);
    await source.captureFrame(new AudioFrame(data, RATE, 1, FRAME));
  }
}

test('a browser hears the tone a Node SDK participant publishes', async () => {
  await bot.connect(server.url, await mintToken('bot', { room: 'mixed' }), {
    autoSubscribe: true,
    dynacast: false,
  });
  const source = new AudioSource(RATE, 1);
  const track = LocalAudioTrack.createAudioTrack('tone', source);
  const publication = await bot.localParticipant!.publishTrack(
    track,
    new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }),
  );
  assert.match(publication.sid!, /^TR_/);
  void sendTone(source);

  await call(page, 'join', server.url, await mintToken('ada', { room: 'mixed' }));
  await waitFor('ada hears the bot tone', async () => {
    const s = await call(page, 'spectrum', 'bot', TONE_HZ);
    return s !== null && s.db > -60 && Math.abs(s.peakHz - TONE_HZ) < 20;
  });
  await waitFor('the bot is listed as speaking', async () =>
    (await call(page, 'speakers')).some((s) => s.includes('bot')),
  );
});
