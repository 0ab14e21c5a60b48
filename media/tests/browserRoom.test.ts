import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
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
  writeToneWav,
  type TestSite,
} from './support/harness';

// Two browsers, each with a microphone that plays its own tone.
const ADA_HZ = 440;
const LINUS_HZ = 1000;

let server: MediaServerHandle;
let site: TestSite;
const browsers: Browser[] = [];
let ada: Page;
let linus: Page;

before(async () => {
  server = await startMediaServer({ apiKey: API_KEY, apiSecret: API_SECRET });
  site = await serveTestPage();
  browsers.push(await launchMediaBrowser(writeToneWav(site.dir, ADA_HZ)));
  browsers.push(await launchMediaBrowser(writeToneWav(site.dir, LINUS_HZ)));
  ada = await openPage(browsers[0], site);
  linus = await openPage(browsers[1], site);
});

after(async () => {
  for (const b of browsers) await b.close();
  await site?.close();
  await server?.stop();
});

/** Whether `page` hears `from`'s tone clearly above its own. */
async function hears(page: Page, from: string, hz: number, otherHz: number): Promise<boolean> {
  const wanted = await call(page, 'spectrum', from, hz);
  const other = await call(page, 'spectrum', from, otherHz);
  if (!wanted || !other) return false;
  return wanted.db > -60 && wanted.db > other.db + 20 && Math.abs(wanted.peakHz - hz) < 20;
}

test('two browsers hear each other, mute silences one side and speakers follow', async () => {
  const joined = await call(ada, 'join', server.url, await mintToken('ada', { room: 'voice-1' }));
  await call(linus, 'join', server.url, await mintToken('linus', { room: 'voice-1' }));
  console.log(`join time: ${joined.ms.toFixed(0)} ms`);
  assert.match(joined.sid, /^PA_/);
  await waitFor('both see each other', async () =>
    (await call(ada, 'remoteIdentities')).includes('linus'),
  );

  assert.ok(await call(ada, 'publishMicrophone'));
  assert.ok(await call(linus, 'publishMicrophone'));

  await waitFor('linus hears ada', () => hears(linus, 'ada', ADA_HZ, LINUS_HZ));
  await waitFor('ada hears linus', () => hears(ada, 'linus', LINUS_HZ, ADA_HZ));

  await waitFor('both speak', async () => {
    const log = await call(ada, 'speakers');
    return log.some((s) => s.includes('ada') && s.includes('linus'));
  });

  await call(ada, 'setMicrophoneMuted', true);
  await waitFor(
    'linus sees ada muted',
    async () => (await call(linus, 'remoteMuted', 'ada')) === true,
  );
  await waitFor('ada tone gone for linus', async () => {
    const s = await call(linus, 'spectrum', 'ada', ADA_HZ);
    return s !== null && s.db < -90;
  });
  await waitFor('ada no longer listed as speaker', async () => {
    const log = await call(linus, 'speakers');
    const last = log[log.length - 1] ?? [];
    return !last.includes('ada') && last.includes('linus');
  });
  // Linus is still heard by ada: only the muted side went quiet.
  assert.ok(await hears(ada, 'linus', LINUS_HZ, ADA_HZ));

  await call(ada, 'setMicrophoneMuted', false);
  await waitFor('linus hears ada again', () => hears(linus, 'ada', ADA_HZ, LINUS_HZ));
});

test('a simulcast camera reaches the other browser and decodes', async () => {
  assert.ok(await call(linus, 'publishCamera'));
  const width = await waitFor('ada decodes linus camera', async () => {
    const w = await call(ada, 'videoWidth', 'linus');
    return w > 0 ? w : null;
  });
  console.log(`forwarded camera width: ${width}`);

  // Asking for the low layer switches to it at a key frame the server requests.
  await call(ada, 'setCameraQuality', 'linus', true);
  const low = await waitFor('the low layer', async () => {
    const w = await call(ada, 'videoWidth', 'linus');
    return w > 0 && w < width ? w : null;
  });
  await call(ada, 'setCameraQuality', 'linus', false);
  await waitFor(
    'the high layer again',
    async () => (await call(ada, 'videoWidth', 'linus')) === width,
  );
  console.log(`low layer width: ${low}`);

  await call(linus, 'unpublishCamera');
  await waitFor(
    'the camera is gone for ada',
    async () => (await call(ada, 'remoteTrackCount', 'linus')) === 1,
  );
  // Audio goes on after the renegotiation that removed the camera.
  assert.ok(await hears(ada, 'linus', LINUS_HZ, ADA_HZ));
});

test('leaving updates the other side', async () => {
  await call(linus, 'leave');
  await waitFor(
    'ada no longer sees linus',
    async () => !(await call(ada, 'remoteIdentities')).includes('linus'),
  );
});
