// The service killed (SIGKILL) in the middle of a stream of sends loses none
// of the messages it had answered, stores none twice, leaves a sound
// database, and comes back on the same data and port; a browser client that
// was open reconnects and catches up by itself, and a send that failed while
// the service was down keeps its text in the composer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Browser, Page } from 'playwright-core';
import {
  apiCall,
  registerAccount,
  sharedServer,
  type ChannelRecord,
  type Grant,
} from './support/accounts';
import { launchBrowser } from './support/browser';
import {
  collectTimeline,
  markDocument,
  sameDocument,
  sendMessage,
  signedInCuttablePage,
} from './support/outage';
import { startService, type RunningService } from './support/service';

const CLIENTS = 4;
const MESSAGES_PER_CLIENT = 250;
/**
 * Accounts each client sends as, in turn: the service lets one account send
 * ten messages at once and one a second after that.
 */
const ACCOUNTS_PER_CLIENT = 10;
/** Requests in flight per client. */
const IN_FLIGHT_PER_CLIENT = 3;
/** Answered sends after which the service is killed. */
const KILL_AFTER = (CLIENTS * MESSAGES_PER_CLIENT) / 2;
const WAIT = { timeout: 15000 };
const KEPT_TEXT = 'typed while the service was down';
// Forty accounts are registered in a row; the sign-in limit is not under test here.
const SERVICE_ARGS = ['--auth-rate-limit', '0'];

type Outcome = 'answered' | 'refused' | 'unknown';

interface Send {
  text: string;
  outcome: Outcome;
  throttled: number;
}

/** The integrity check of SQLite's own command-line shell on `file`. */
function integrityCheck(file: string): string {
  return execFileSync('sqlite3', [file, 'PRAGMA integrity_check;'], { encoding: 'utf8' }).trim();
}

/** A copy of the database as the crash left it (with its write-ahead log), checked. */
function checkCopyOf(dataDir: string): string {
  const copy = mkdtempSync(path.join(tmpdir(), 'murvane-crash-copy-'));
  try {
    for (const suffix of ['', '-wal', '-shm']) {
      const from = path.join(dataDir, `murvane.db${suffix}`);
      if (existsSync(from)) copyFileSync(from, path.join(copy, `murvane.db${suffix}`));
    }
    return integrityCheck(path.join(copy, 'murvane.db'));
  } finally {
    rmSync(copy, { recursive: true, force: true });
  }
}

describe('a crash in the middle of many sends', () => {
  let dataDir: string;
  let port: number;
  let service: RunningService;
  let browser: Browser;
  /** Per client, the accounts it sends as. */
  let senders: Grant[][];
  let channel: ChannelRecord;
  let watcher: Page;

  before(async () => {
    dataDir = mkdtempSync(path.join(tmpdir(), 'murvane-e2e-crash-'));
    service = await startService({ dataDir, args: SERVICE_ARGS });
    port = Number(new URL(service.origin).port);
    browser = await launchBrowser();
    senders = [];
    for (let client = 0; client < CLIENTS; client += 1) {
      const accounts: Grant[] = [];
      for (let n = 0; n < ACCOUNTS_PER_CLIENT; n += 1) {
        accounts.push(await registerAccount(service.origin, `crash${client}x${n}`));
      }
      senders.push(accounts);
    }
    const everyone = senders.flat();
    ({ general: channel } = await sharedServer(
      service.origin,
      everyone[0]!,
      everyone.slice(1),
      'Crash Test',
    ));
    watcher = await signedInCuttablePage(browser, service.origin, everyone[1]!);
    await watcher.locator(`.channel-row[data-channel-id="${channel.id}"]`).click();
    await watcher.waitForSelector('.composer-input');
    await watcher.locator('.floating-banner').waitFor({ state: 'detached', ...WAIT });
    await markDocument(watcher);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  });

  function everyone(): Grant[] {
    return senders.flat();
  }

  /** The whole history of the channel, oldest first, read page by page. */
  async function channelHistory(reader: Grant): Promise<string[]> {
    const texts: string[] = [];
    let before: string | null = null;
    for (;;) {
      const query: string = before ? `&before=${before}` : '';
      const page = await apiCall<{
        messages: { id: string; content: string }[];
        hasMore: boolean;
        oldestId: string | null;
      }>(service.origin, reader, 'GET', `/channels/${channel.id}/messages?limit=100${query}`);
      texts.unshift(...page.messages.map((message) => message.content));
      if (!page.hasMore || !page.oldestId) return texts;
      before = page.oldestId;
    }
  }

  test('every answered send is stored exactly once and the client catches up', async () => {
    const sends: Send[] = [];
    let answered = 0;
    let killed: Promise<void> | null = null;
    let restarted: Promise<void> | null = null;
    let typedWhileDown: Promise<string> | null = null;

    /** Kills the service, checks the composer and the database as left, starts it again. */
    async function crashAndRestart(): Promise<void> {
      const exited = new Promise((resolve) => service.process.once('exit', resolve));
      service.process.kill('SIGKILL');
      await exited;
      killed = Promise.resolve();
      typedWhileDown = sendFromComposerWhileDown();
      assert.equal(checkCopyOf(dataDir), 'ok', 'the database as the crash left it');
      await typedWhileDown;
      service = await startService({ dataDir, port, args: SERVICE_ARGS });
    }

    /** A send from the page while the service is down fails and keeps its text. */
    async function sendFromComposerWhileDown(): Promise<string> {
      const input = watcher.locator('.composer-input');
      await input.fill(KEPT_TEXT);
      await input.press('Enter');
      await watcher
        .locator('.toast-message', {
          hasText: 'The server could not be reached. Check your connection and try again.',
        })
        .waitFor(WAIT);
      return input.inputValue();
    }

    /** Waits until the service answers again (after the restart). */
    async function serviceBack(): Promise<void> {
      for (;;) {
        if (restarted) {
          await restarted;
          return;
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }

    async function sendOne(grant: Grant, text: string): Promise<void> {
      const send: Send = { text, outcome: 'unknown', throttled: 0 };
      sends.push(send);
      const answer = await sendMessage(service.origin, grant, channel.id, text);
      send.throttled = answer.throttled;
      if (answer.status === 0) {
        // No answer: the message may or may not have been stored.
        await serviceBack();
        return;
      }
      const ok = answer.status >= 200 && answer.status < 300;
      send.outcome = ok ? 'answered' : 'refused';
      if (ok) {
        answered += 1;
        if (answered === KILL_AFTER && !restarted) restarted = crashAndRestart();
      }
    }

    async function client(index: number): Promise<void> {
      const accounts = senders[index]!;
      let next = 0;
      const worker = async () => {
        while (next < MESSAGES_PER_CLIENT) {
          const n = next;
          next += 1;
          await sendOne(accounts[n % accounts.length]!, `client ${index} message ${n}`);
        }
      };
      await Promise.all(Array.from({ length: IN_FLIGHT_PER_CLIENT }, worker));
    }

    await Promise.all(Array.from({ length: CLIENTS }, (_, index) => client(index)));
    assert.ok(killed, 'the service was killed during the stream');
    await restarted;

    const counts = { answered: 0, refused: 0, unknown: 0 };
    let throttled = 0;
    for (const send of sends) {
      counts[send.outcome] += 1;
      throttled += send.throttled;
    }
    console.log(
      `sends: ${sends.length}, answered ${counts.answered}, refused ${counts.refused}, ` +
        `no answer ${counts.unknown}, waited out ${throttled} refusals for sending too fast`,
    );
    assert.equal(sends.length, CLIENTS * MESSAGES_PER_CLIENT);
    assert.equal(counts.refused, 0, 'nothing refused');
    assert.ok(counts.answered >= KILL_AFTER);

    // The page came back by itself; the text kept in the composer goes out now.
    assert.equal(
      typedWhileDown && (await typedWhileDown),
      KEPT_TEXT,
      'the failed send kept its text',
    );
    await watcher.locator('.floating-banner').waitFor({ state: 'detached', timeout: 40000 });
    const input = watcher.locator('.composer-input');
    // The watcher also sent in the stream, so its message allowance may still
    // be spent: a refused send keeps the text, and the user sends it again.
    for (let attempt = 1; ; attempt += 1) {
      await input.press('Enter');
      const sent = await watcher
        .waitForFunction(
          () => document.querySelector<HTMLTextAreaElement>('.composer-input')?.value === '',
          undefined,
          { timeout: 5000 },
        )
        .then(() => true)
        .catch(() => false);
      if (sent) break;
      assert.ok(attempt < 8, 'the kept text could not be sent');
    }

    const history = await channelHistory(everyone()[0]!);
    const stored = new Map<string, number>();
    for (const text of history) stored.set(text, (stored.get(text) ?? 0) + 1);
    for (const send of sends) {
      const times = stored.get(send.text) ?? 0;
      if (send.outcome === 'answered') {
        assert.equal(times, 1, `"${send.text}" was answered and is stored ${times} times`);
      } else {
        assert.ok(times <= 1, `"${send.text}" is stored ${times} times`);
      }
    }
    assert.equal(stored.get(KEPT_TEXT), 1, 'the kept text was sent once');
    const sentTexts = new Set([...sends.map((send) => send.text), KEPT_TEXT]);
    const strangers = history.filter((text) => !sentTexts.has(text));
    assert.deepEqual(strangers, [], 'nothing stored that was not sent');

    // The page holds the whole stored history, each message once: what was
    // sent while it was reconnecting came in by the catch-up. (Concurrent
    // sends may arrive live in another order than they are stored in.)
    await watcher.locator('.message-row .message-content', { hasText: KEPT_TEXT }).waitFor(WAIT);
    const held = [...(await collectTimeline(watcher)).values()];
    const heldSet = new Set(held);
    assert.equal(heldSet.size, held.length, 'no message held twice');
    assert.deepEqual(
      history.filter((text) => !heldSet.has(text)),
      [],
      'stored messages the page lacks',
    );
    assert.deepEqual(
      held.filter((text) => !stored.has(text)),
      [],
      'messages the page holds that are not stored',
    );
    assert.ok(await sameDocument(watcher), 'the page was not reloaded');

    await service.stop();
    assert.equal(integrityCheck(path.join(dataDir, 'murvane.db')), 'ok', 'after the restart');
  });
});
