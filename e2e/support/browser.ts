// Debian's Chromium driven by playwright-core; no browser is downloaded.
import { chromium, type Browser } from 'playwright-core';

/** `extraArgs` go to Chromium after the usual ones (a fake microphone, for example). */
export async function launchBrowser(extraArgs: readonly string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.MURVANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extraArgs,
    ],
  });
}
