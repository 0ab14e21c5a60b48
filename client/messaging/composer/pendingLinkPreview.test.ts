import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LinkPreview } from '../../core/types';
import { draftLink, PendingLinkPreview, type LinkPreviewState } from './pendingLinkPreview';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setup() {
  const requests: { url: string; signal: AbortSignal; resolve: (p: LinkPreview | null) => void }[] =
    [];
  const states: LinkPreviewState[] = [];
  const controller = new PendingLinkPreview(
    (url, signal) => new Promise((resolve) => requests.push({ url, signal, resolve })),
    (state) => states.push(state),
  );
  const last = () => states[states.length - 1];
  return { requests, controller, last };
}

describe('the draft link', () => {
  it.each([
    ['see https://a.example/x.', 'https://a.example/x'],
    ['(https://a.example/y)', 'https://a.example/y'],
    ['ftp://a.example and http://b.example', 'http://b.example'],
    ['no link here', null],
    ['  /cmd https://a.example', null],
  ])('%s → %s', (text, link) => {
    expect(draftLink(text, { commandsStartWithSlash: true })).toBe(link);
  });

  it('finds a link after a slash when slash commands do not apply', () => {
    expect(draftLink('/x https://a.example')).toBe('https://a.example');
  });
});

describe('pending link preview', () => {
  it('resolves 350 ms after the link last changed', async () => {
    const { requests, controller, last } = setup();
    controller.setLink('https://a.example');
    vi.advanceTimersByTime(349);
    expect(requests).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(requests.map((r) => r.url)).toEqual(['https://a.example']);
    expect(last().loading).toBe(true);
    requests[0].resolve({ url: 'https://a.example', title: 'A' });
    await vi.advanceTimersByTimeAsync(0);
    expect(last()).toMatchObject({ loading: false, preview: { title: 'A' } });
  });

  it('cancels a pending or running resolution when the link changes', async () => {
    const { requests, controller, last } = setup();
    controller.setLink('https://a.example');
    vi.advanceTimersByTime(200);
    controller.setLink('https://b.example');
    vi.advanceTimersByTime(350);
    expect(requests.map((r) => r.url)).toEqual(['https://b.example']);
    controller.setLink('https://c.example');
    expect(requests[0].signal.aborted).toBe(true);
    requests[0].resolve({ url: 'https://b.example', title: 'stale' });
    await vi.advanceTimersByTimeAsync(0);
    expect(last().preview).toBeNull();
    vi.advanceTimersByTime(350);
    requests[1].resolve({ url: 'https://c.example', title: 'C' });
    await vi.advanceTimersByTimeAsync(0);
    expect(last().preview?.title).toBe('C');
  });

  it('keeps a dismissed link dismissed until the link goes away', async () => {
    const { requests, controller, last } = setup();
    controller.setLink('https://a.example');
    vi.advanceTimersByTime(350);
    controller.dismiss();
    expect(requests[0].signal.aborted).toBe(true);
    expect(last()).toMatchObject({ dismissed: true, preview: null, loading: false });
    controller.setLink('https://a.example');
    vi.advanceTimersByTime(1000);
    expect(requests).toHaveLength(1);
    controller.setLink(null);
    controller.setLink('https://a.example');
    vi.advanceTimersByTime(350);
    expect(requests).toHaveLength(2);
    expect(last().dismissed).toBe(false);
  });

  it('yields no preview when resolving fails', async () => {
    const controller = new PendingLinkPreview(
      () => Promise.reject(new Error('down')),
      () => {},
    );
    controller.setLink('https://a.example');
    await vi.advanceTimersByTimeAsync(350);
    expect(controller.state()).toMatchObject({ preview: null, loading: false });
  });
});
