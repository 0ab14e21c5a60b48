import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/errors';
import type { UpdateState } from '../../core/shell/updateState';
import type { AppUpdateInfo, UpdaterProgressPayload } from '../hostCommands';
import { runStartupUpdateCheck, type StartupUpdateDeps } from './startupUpdateCheck';
import { formatUpdateBytes } from './updateBytes';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakeHost() {
  const check = deferred<AppUpdateInfo | null>();
  const install = deferred<undefined>();
  let listener: ((event: UpdaterProgressPayload) => void) | null = null;
  const deps: StartupUpdateDeps = {
    isDesktopHost: () => true,
    checkForAppUpdate: vi.fn(() => check.promise),
    installAppUpdate: vi.fn(() => install.promise),
    subscribeUpdaterProgress: (handler) => {
      listener = handler;
      return () => {
        listener = null;
      };
    },
  };
  const emit = (event: Partial<UpdaterProgressPayload> & { kind: string }) =>
    listener?.({
      version: '0.1.8',
      contentLength: null,
      chunkLength: null,
      downloadedBytes: null,
      ...event,
    } as UpdaterProgressPayload);
  return { deps, check, install, emit, listening: () => listener !== null };
}

const release: AppUpdateInfo = {
  version: '0.1.8',
  currentVersion: '0.1.7',
  notes: '  Faster start  ',
  pubDate: null,
};

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('runStartupUpdateCheck', () => {
  let states: UpdateState[];
  const last = () => states[states.length - 1]!;
  beforeEach(() => {
    states = [];
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('goes idle at once outside the host', () => {
    runStartupUpdateCheck((state) => states.push(state), {
      ...fakeHost().deps,
      isDesktopHost: () => false,
    });
    expect(states.map((s) => s.phase)).toEqual(['idle']);
  });

  it('follows a found release through the progress events in order', async () => {
    const host = fakeHost();
    runStartupUpdateCheck((state) => states.push(state), host.deps);
    expect(last()).toMatchObject({ phase: 'checking', detail: 'Checking for a new release...' });
    host.check.resolve(release);
    await flush();
    expect(last()).toMatchObject({
      phase: 'downloading',
      version: '0.1.8',
      detail: 'Faster start',
    });
    expect(host.deps.installAppUpdate).toHaveBeenCalledTimes(1);

    host.emit({ kind: 'started', contentLength: 2_411_724, downloadedBytes: 0 });
    expect(last()).toMatchObject({ detail: 'Downloading the update...', totalBytes: 2_411_724 });
    host.emit({
      kind: 'progress',
      contentLength: 2_411_724,
      chunkLength: 1024,
      downloadedBytes: 1_205_862,
    });
    expect(last()).toMatchObject({
      progress: 0.5,
      downloadedBytes: 1_205_862,
      detail: '1.1 MB / 2.3 MB downloaded',
    });
    host.emit({ kind: 'finished' });
    expect(last()).toMatchObject({
      phase: 'downloading',
      progress: 1,
      detail: 'Finishing installation. The app will restart shortly.',
    });
    // An error event changes nothing; the rejection that follows does.
    host.emit({ kind: 'error' });
    expect(last().phase).toBe('downloading');
    host.install.reject('Güncelleme indirilemedi veya kurulamadı.');
    await flush();
    expect(last()).toMatchObject({
      phase: 'error',
      version: '0.1.8',
      detail: 'There was a problem downloading the update. Please try again.',
    });
  });

  it('shows an unknown total as a plain count and no fraction', async () => {
    const host = fakeHost();
    runStartupUpdateCheck((state) => states.push(state), host.deps);
    host.check.resolve({ ...release, notes: null });
    await flush();
    expect(last().detail).toBe('A new release was found. Download is starting...');
    host.emit({ kind: 'started' });
    host.emit({ kind: 'progress', chunkLength: 700, downloadedBytes: 700 });
    expect(last()).toMatchObject({ progress: null, totalBytes: null, detail: '700 B downloaded' });
  });

  it.each([
    ['no release', (host: ReturnType<typeof fakeHost>) => host.check.resolve(null)],
    [
      'a failed check',
      (host: ReturnType<typeof fakeHost>) => host.check.reject(new ApiError('network', 0, null)),
    ],
  ])('lets the user in after %s', async (_name, settle) => {
    const host = fakeHost();
    runStartupUpdateCheck((state) => states.push(state), host.deps);
    settle(host);
    await flush();
    expect(last().phase).toBe('idle');
    expect(host.deps.installAppUpdate).not.toHaveBeenCalled();
  });

  it('skips a hanging check after the safety time, but never an install', async () => {
    vi.useFakeTimers();
    const hanging = fakeHost();
    runStartupUpdateCheck((state) => states.push(state), hanging.deps);
    vi.advanceTimersByTime(20_000);
    expect(last().phase).toBe('idle');

    states = [];
    const installing = fakeHost();
    runStartupUpdateCheck((state) => states.push(state), installing.deps);
    installing.check.resolve(release);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(last().phase).toBe('downloading');
  });

  it('reports nothing after it was cancelled', async () => {
    const host = fakeHost();
    const cancel = runStartupUpdateCheck((state) => states.push(state), host.deps);
    cancel();
    expect(host.listening()).toBe(false);
    const before = states.length;
    host.check.resolve(release);
    await flush();
    expect(states.length).toBe(before);
    expect(host.deps.installAppUpdate).not.toHaveBeenCalled();
  });
});

describe('formatUpdateBytes', () => {
  it.each([
    [null, '0 B'],
    [Number.NaN, '0 B'],
    [-5, '0 B'],
    [0, '0 B'],
    [512, '512 B'],
    [1024, '1.0 KB'],
    [2_411_724, '2.3 MB'],
    [5 * 1024 ** 3, '5.0 GB'],
    [3 * 1024 ** 4, '3072.0 GB'],
  ])('%s → %s', (value, text) => {
    expect(formatUpdateBytes(value)).toBe(text);
  });
});
